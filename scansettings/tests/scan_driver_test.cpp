/*
 * Checks IsScanDriverRegistered against a private key store and source folder in a temporary
 * directory. The fixture points the environment at them, a test fills them in, and Check asks for
 * the answer, 1 for registered and 0 for missing. The key store is a plain text file, so a test
 * steers the lookup by rewriting machine.reg or adding lines to it.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/locale/locale.h"
#include "platform/twain/twain_window.h"
#include "scansettings/palimbe_strings.h"
#include "scansettings/scan_driver.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// A source folder holding only the scripted source, answering with `product`.
class ScanDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(dir_.file("registry"));
        fs::create_directories(dir_.file("sources"));
        env_.set("KV_REGISTRY_DIR", dir_.file("registry"));
        env_.set("KV_TWAIN_SCRIPT", dir_.file("source.script"));
        LocaleTerm();
    }
    // Opening the file truncates it, so this replaces every earlier setting.
    void UseSources(const std::string& folder) {
        std::ofstream(dir_.file("registry/machine.reg"))
            << "Windows Registry Editor Version 5.00\n\n"
            << "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN]\n"
            << "\"SourceFolder\"=\"" << folder << "\"\n";
    }
    void InstallScripted(const std::string& product) {
        // create_symlink throws when the link is already there, so the source folder must be empty
        // before each call.
        fs::create_symlink(KV_BINARY_DIR "/platform/twain/sources/kvds_scripted.so",
                           dir_.file("sources/kvds_scripted.so"));
        std::ofstream(dir_.file("source.script")) << "product " << product << "\n";
        UseSources(dir_.file("sources"));
    }
    int Check() {
        kv::twain::QueueWindow window;
        return IsScanDriverRegistered({dir_.file("bin/palimbe"), kPalimbeStrings}, &window);
    }
    kv::test::TempDir dir_;
    kv::test::ScopedEnv env_;
};

TEST_F(ScanDriverTest, ProductNameMatchesWithAsciiCaseFolded) {
    // The last two names, one longer and one shorter than the match, show that the whole name
    // counts and not a prefix.
    struct Case {
        const char* product;
        int registered;
    } cases[] = {
        {"zt pelvorant m5570 qd scanner", 1},
        {"ZT Pelvorant M5570 QD Scanner", 1},
        {"ZT Pelvorant M5570 QD Scanner 2", 0},
        {"ZT Pelvorant M5570", 0},
    };
    for (const auto& c : cases) {
        fs::remove_all(dir_.file("sources"));
        fs::create_directories(dir_.file("sources"));
        InstallScripted(c.product);
        EXPECT_EQ(Check(), c.registered) << c.product;
    }
}

TEST_F(ScanDriverTest, NoSourcesOrNoManagerCountAsMissing) {
    UseSources(dir_.file("sources")); // empty folder
    EXPECT_EQ(Check(), 0);
    InstallScripted("ZT Pelvorant M5570 QD Scanner");
    EXPECT_EQ(Check(), 1);
    // The appended line falls under the TWAIN key because UseSources ends the file inside that
    // section. The source stays installed, so the missing manager alone turns the answer to 0.
    std::ofstream(dir_.file("registry/machine.reg"), std::ios::app)
        << "\"SourceManager\"=\"" << dir_.file("missing.so") << "\"\n";
    EXPECT_EQ(Check(), 0);
}

} // namespace
