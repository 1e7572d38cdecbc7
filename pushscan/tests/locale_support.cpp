/*
 * Builds and removes the temporary program folder that the language-file tests run in. SetUp
 * points TMPDIR into it, so BtnFiles sees only what the loader unpacked for this test.
 */
#include <filesystem>
#include <fstream>

#include "pushscan/tests/locale_test_support.h"

namespace fs = std::filesystem;

void LocaleFixture::SetUp() {
    env_ = std::make_unique<kv::test::ScopedEnv>();
    temp_ = std::make_unique<kv::test::TempDir>("kv-locale");
    dir_ = temp_->path();
    fs::create_directories(dir_ + "/bin");
    fs::create_directories(dir_ + "/tmp");
    env_->set("TMPDIR", dir_ + "/tmp");
    // Both variables outrank LANG, so a value from the machine would hide what SetLang chooses.
    env_->unset("LC_ALL");
    env_->unset("LC_MESSAGES");
    program_ = {dir_ + "/bin/kestrowe", kPushScanStrings};
}

void LocaleFixture::TearDown() {
    // The loader lets go of its file first, while the folder and TMPDIR it was started with still
    // exist.
    LocaleTerm();
    env_.reset();
    temp_.reset();
}

std::string LocaleFixture::Write(const std::string& relative, const std::string& text) {
    std::string p = dir_ + "/" + relative;
    fs::create_directories(fs::path(p).parent_path());
    std::ofstream(p, std::ios::binary) << text;
    return p;
}

std::vector<std::string> LocaleFixture::BtnFiles() const {
    std::vector<std::string> out;
    for (auto it = fs::recursive_directory_iterator(dir_ + "/tmp");
         it != fs::recursive_directory_iterator(); ++it)
        if (it->path().filename().string().rfind("BTN", 0) == 0)
            out.push_back(it->path());
    return out;
}

void LocaleFixture::SetLang(const char* lang) {
    env_->set("LANG", lang);
}

std::string LoadText(const LocaleProgram& program, uint32_t id) {
    std::string s;
    LocaleLoadCString(program, id, s);
    return s;
}
