// An install as a packager makes one: a tree of its own, configured for a
// temporary prefix without the tests, built and installed; the tree built
// again, so that its own plugins are newer than the installed ones; then the
// installed programs run with the dynamic loader telling every file it
// touches (LD_DEBUG=files). They load the suite's parts from the prefix
// alone, a button press saves its page, and so it stays once the prefix has
// moved elsewhere. Other programs build against the installed library with
// pkg-config and with CMake's find_package; the desktop entries and manual
// pages pass Debian's own checkers.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/paths/install_paths.h"
#include "tests/e2e/pushscan_support.h"
#include "tests/support/elf_linkage.h"
#include "tests/support/files.h"
#include "tests/support/private_display.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;
using kv::paths::lies_below;

namespace {

constexpr const char* kBmpEvent = "bmp";

// True for a line of the dynamic loader's report ("  1234:\t...").
bool IsLoaderLine(const std::string& line) {
    const size_t digits = line.find_first_not_of(' ');
    const size_t colon = line.find(':');
    return digits != std::string::npos && colon != std::string::npos && colon > digits &&
           line.find_first_not_of("0123456789", digits) == colon;
}

// What a run of cmake or of a built program said, for failure messages: its
// last lines, without the loader's report.
std::string Tail(const std::string& text) {
    std::istringstream in(text);
    std::string said;
    for (std::string line; std::getline(in, line);)
        if (!IsLoaderLine(line))
            said += line + "\n";
    return said.size() > 4000 ? "..." + said.substr(said.size() - 4000) : said;
}

std::string Tail(const kv::test::ToolResult& r) {
    return Tail(r.out + r.err);
}

kv::test::ToolResult Tool(const std::vector<std::string>& argv,
                          std::vector<std::pair<std::string, std::string>> env = {},
                          std::chrono::milliseconds timeout = 300s) {
    kv::test::ToolOptions o;
    o.env = std::move(env);
    o.unset_env = {"DESTDIR", "KV_REGISTRY_DIR", "LD_DEBUG"};
    for (const auto& [name, value] : o.env)
        std::erase(o.unset_env, name);
    o.timeout = timeout;
    return kv::test::run_tool(argv, o);
}

// The files the dynamic loader reported in LD_DEBUG=files output: the ones
// it loaded and the ones it only tried while searching.
struct LoaderReport {
    std::set<std::string> loaded;
    std::set<std::string> tried;
};

LoaderReport ReadLoaderReport(const std::string& text) {
    LoaderReport report;
    std::istringstream in(text);
    auto path_after = [](const std::string& line, const std::string& marker) {
        const size_t at = line.find(marker);
        if (at == std::string::npos)
            return std::string();
        std::string rest = line.substr(at + marker.size());
        rest = rest.substr(0, rest.find_first_of(" \t["));
        return rest.size() > 1 && rest[0] == '/' ? rest : std::string();
    };
    for (std::string line; std::getline(in, line);) {
        if (std::string p = path_after(line, "trying file="); !p.empty()) {
            report.tried.insert(p);
            continue;
        }
        for (const char* marker : {"calling init: ", "\tfile=", "needed by ", "loaded by "})
            if (std::string p = path_after(line, marker); !p.empty())
                report.loaded.insert(p);
    }
    return report;
}

// The names of the suite's libraries and plugins, as installed.
std::set<std::string> SuiteLibraryNames(const std::string& prefix) {
    std::set<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(prefix + "/lib"))
        if (e.path().filename().string().find(".so") != std::string::npos)
            names.insert(e.path().filename().string());
    return names;
}

// Every file the report names lies outside the build and source trees; every
// one of the suite's libraries that was loaded lies in the prefix, and so do
// the ones the run must have loaded.
void ExpectOnlyThePrefix(const LoaderReport& report, const std::string& prefix,
                         const std::set<std::string>& suite,
                         const std::vector<std::string>& must_load) {
    ASSERT_FALSE(report.loaded.empty()) << "no LD_DEBUG output";
    for (const std::set<std::string>* files : {&report.loaded, &report.tried})
        for (const std::string& f : *files)
            for (const char* tree : {KV_BINARY_DIR, KV_SOURCE_DIR, KV_INSTALL_TREE})
                EXPECT_FALSE(lies_below(f, tree)) << f << " is in the tree " << tree;
    std::set<std::string> loaded_names;
    for (const std::string& f : report.loaded) {
        const std::string name = fs::path(f).filename().string();
        if (suite.count(name)) {
            EXPECT_TRUE(lies_below(f, prefix)) << f << " is not in " << prefix;
            loaded_names.insert(name);
        }
    }
    for (const std::string& name : must_load)
        EXPECT_TRUE(loaded_names.count(name)) << name << " was not loaded from " << prefix;
}

// A C program of another project over the installed library: it initialises
// the library and asks the emulated device for its status, which loads the
// device library that lies beside the installed one.
const char kConsumer[] = R"(#include <stdio.h>
#include <yarnstok.h>

int main(void) {
    AbifResult init = Abif_Initialize(0x0409);
    AbifData* data = ABIFData_Create();
    char16_t device[] = u"ZT Pelvorant M5570 QD Scanner";
    AbifResult status = AbifDevice_GetStatus(device, 0);
    printf("%08x %d %08x\n", (unsigned)init, data != NULL, (unsigned)status);
    ABIFData_Delete(data);
    return init == ABIF_OK && data != NULL ? 0 : 1;
}
)";

const char kConsumerProject[] = R"(cmake_minimum_required(VERSION 3.25)
project(consumer C)
find_package(Yarnstok 1 REQUIRED)
add_executable(consumer consumer.c)
target_link_libraries(consumer PRIVATE Yarnstok::yarnstok)
)";

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

class InstallTree : public ::testing::Test {
protected:
    // The consumer as the device's status comes back to it: 0x21000001 is
    // ABIF_DEVICE_STATUS_BASE with the emulator's online status.
    void RunConsumer(const std::string& program, const std::string& prefix,
                     const std::set<std::string>& suite, bool library_path) {
        std::vector<std::pair<std::string, std::string>> env = {
            {"LD_DEBUG", "files"},
            {"KV_DEVICE_STATE", device_state_},
            {"KV_REGISTRY_DIR", empty_store_.path()},
            {"HOME", empty_store_.path()}};
        if (library_path)
            env.push_back({"LD_LIBRARY_PATH", prefix + "/lib"});
        auto r = Tool({program}, env);
        EXPECT_EQ(r.exit_code, 0) << Tail(r);
        EXPECT_EQ(r.out, "00000000 1 21000001\n") << Tail(r);
        ExpectOnlyThePrefix(ReadLoaderReport(r.err), prefix, suite,
                            {"libyarnstok.so.1", "libkvdevice.so"});
    }

    // A BMP button press through scanbd's script of the install at `prefix`,
    // after the installed program registered itself: its one new page, the
    // loader's report.
    LoaderReport Press(PushScanSandbox& box, const std::string& prefix,
                       const std::string& display) {
        RunResult reg = box.Run({prefix + "/bin/kestrowe"});
        EXPECT_EQ(reg.exit_code, 0) << reg.stderr_text;
        EXPECT_NE(kv::test::read_text(box.dir() + "/registry/user.reg")
                      .find("=\"" + prefix + "/bin/kestrowe\""),
                  std::string::npos)
            << "the installed program registered itself";
        const size_t before = box.SavedFiles().size();
        box.SetEnv("DISPLAY", display);
        box.SetEnv("LD_DEBUG", "files");
        RunResult r = box.Run({"/bin/sh", prefix + "/bin/kv-scanbd-action.sh"});
        box.SetEnv("LD_DEBUG", "");
        EXPECT_EQ(r.exit_code, 2) << Tail(r.stderr_text);
        EXPECT_TRUE(box.Messages().empty());
        std::vector<std::string> saved = box.SavedFiles();
        EXPECT_EQ(saved.size(), before + 1) << "a page saved";
        if (!saved.empty()) {
            EXPECT_EQ(saved.back().substr(12), "-001.bmp");
            EXPECT_NE(saved.back().substr(0, 12), "120314101507") << "the tests' clock was taken";
        }
        EXPECT_FALSE(fs::exists(box.dir() + "/paused")) << "the key store's writer stopped";
        return ReadLoaderReport(r.stderr_text);
    }

    kv::test::TempDir empty_store_{"kvi-store"};
    std::string device_state_ = empty_store_.file("kvdevice.json");
};

TEST_F(InstallTree, LoadsOnlyItsOwnPartsBuildsOtherProgramsAndMoves) {
    REQUIRE_TOOLS("cmake", "objdump", "readelf", "pkg-config", "desktop-file-validate", "man",
                  "find", "/usr/bin/scanimage", "Xvfb");
    kv::test::TempDir temp("kvi");
    const std::string prefix = temp.file("p");
    const std::string tree = KV_INSTALL_TREE;

    // Configured for the temporary prefix, as a release is: optimised, no
    // tests, no sanitizers, nothing but the suite. The tree stays between
    // runs; only what the new prefix changes is built again.
    std::vector<std::string> configure = {KV_CMAKE_COMMAND,
                                          "-S",
                                          KV_SOURCE_DIR,
                                          "-B",
                                          tree,
                                          "-G",
                                          KV_GENERATOR,
                                          "-DCMAKE_MAKE_PROGRAM=" KV_MAKE_PROGRAM,
                                          "-DCMAKE_C_COMPILER=" KV_C_COMPILER,
                                          "-DCMAKE_CXX_COMPILER=" KV_CXX_COMPILER,
                                          "-DCMAKE_BUILD_TYPE=Release",
                                          "-DBUILD_TESTING=OFF",
                                          "-DKV_SANITIZE=",
                                          "-DKV_BUILD_BENCH=OFF",
                                          "-DCMAKE_INSTALL_PREFIX=" + prefix};
    if (std::string(KV_COMPILER_LAUNCHER) != "")
        for (const char* lang : {"C", "CXX"})
            configure.push_back(std::string("-DCMAKE_") + lang +
                                "_COMPILER_LAUNCHER=" KV_COMPILER_LAUNCHER);
    auto r = Tool(configure);
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    // As many jobs as the rest of the run takes (scripts/test.sh's KV_JOBS).
    const char* jobs_env = std::getenv("KV_JOBS");
    const std::string jobs = jobs_env && *jobs_env ? jobs_env : "4";
    r = Tool({KV_CMAKE_COMMAND, "--build", tree, "-j", jobs}, {}, 3000s);
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    r = Tool({KV_CMAKE_COMMAND, "--install", tree});
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    // Installing at the configured prefix registers the folder-sharing
    // server, in the machine's store of that prefix.
    EXPECT_NE(kv::test::read_text(prefix + "/etc/kelovekar/machine.reg").find("libbrantholm.so"),
              std::string::npos);

    // The tree's own parts built anew after the install.
    const std::vector<std::string> tree_parts = {
        "platform/twain/libkvtwaindsm.so", "platform/twain/sources/kvds_sane.so",
        "platform/twain/sources/kvds_scripted.so", "platform/ui/kvuidesktop.so",
        "platform/device/libkvdevice.so"};
    for (const std::string& part : tree_parts)
        fs::remove(tree + "/" + part);
    r = Tool({KV_CMAKE_COMMAND, "--build", tree, "-j", jobs}, {}, 3000s);
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    for (const std::string& part : tree_parts)
        EXPECT_TRUE(fs::exists(tree + "/" + part)) << part;

    // What is installed, and no test plugin or hook among it.
    r = Tool({"find", prefix});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    for (const char* part :
         {"/bin/kestrowe", "/bin/kv-sti-event", "/bin/kv-scanbd-action.sh", "/bin/palimbe",
          "/bin/kvdevice", "/bin/kv-regsvr", "/lib/libkvtwaindsm.so",
          "/lib/kelovekar/twain/kvds_sane.so", "/lib/kelovekar/kvuidesktop.so",
          "/lib/kelovekar/libkvdevice.so", "/lib/libyarnstok.so.1", "/lib/libyarnstok.so",
          "/include/kelovekar/yarnstok.h", "/lib/pkgconfig/yarnstok.pc",
          "/lib/cmake/Yarnstok/YarnstokConfig.cmake", "/share/applications/palimbe.desktop",
          "/share/icons/hicolor/scalable/apps/palimbe.svg",
          "/share/kelovekar/scanbd/kelovekar-actions.conf"})
        EXPECT_NE(r.out.find(prefix + part + "\n"), std::string::npos) << part << " is missing";
    for (const std::string& line : Words(r.out))
        for (const char* test_only : {"scripted", "fake", "test"})
            EXPECT_EQ(line.substr(prefix.size()).find(test_only), std::string::npos)
                << line << " is a test's part";
    EXPECT_NE(kv::test::read_text(prefix + "/share/kelovekar/scanbd/kelovekar-actions.conf")
                  .find("script = \"" + prefix + "/bin/kv-scanbd-action.sh\""),
              std::string::npos);

    // Every installed program is started by the dynamic loader and can be
    // loaded at any address, as a distribution's packages must be; the
    // shared objects are such by nature.
    std::set<std::string> programs;
    for (const auto& e : fs::recursive_directory_iterator(prefix)) {
        const std::string path = e.path().string();
        if (e.is_symlink() || !e.is_regular_file() || !kv::test::is_elf(path))
            continue;
        const std::string name = e.path().filename().string();
        const kv::test::ElfLinkage elf = kv::test::read_elf_linkage(path);
        const bool shared_object = name.find(".so") != std::string::npos;
        if (!shared_object)
            programs.insert(name);
        EXPECT_EQ(shared_object ? kv::test::shared_object_linkage_problem(elf)
                                : kv::test::program_linkage_problem(elf),
                  "")
            << path;
    }
    for (const char* program : {"kestrowe", "kv-sti-event", "palimbe", "kvdevice", "kv-regsvr"})
        EXPECT_TRUE(programs.count(program)) << program << " was not read as a program";

    // The library for other programs: its soname, pkg-config and CMake.
    r = Tool({"objdump", "-p", prefix + "/lib/libyarnstok.so.1"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> dynamic = Words(r.out);
    auto soname = std::find(dynamic.begin(), dynamic.end(), "SONAME");
    ASSERT_NE(soname, dynamic.end()) << r.out;
    EXPECT_EQ(*std::next(soname), "libyarnstok.so.1");

    const std::set<std::string> suite = SuiteLibraryNames(prefix);
    r = Tool({prefix + "/bin/kvdevice", "--state", device_state_, "init"});
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    kv::test::write_text(temp.file("consumer.c"), kConsumer);
    r = Tool({"pkg-config", "--cflags", "--libs", "yarnstok"},
             {{"PKG_CONFIG_PATH", prefix + "/lib/pkgconfig"}});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    std::vector<std::string> cc = {KV_C_COMPILER, temp.file("consumer.c"), "-o",
                                   temp.file("pkg-consumer")};
    for (const std::string& flag : Words(r.out))
        cc.push_back(flag);
    r = Tool(cc);
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    RunConsumer(temp.file("pkg-consumer"), prefix, suite, true);

    fs::create_directories(temp.file("project"));
    kv::test::write_text(temp.file("project/CMakeLists.txt"), kConsumerProject);
    kv::test::write_text(temp.file("project/consumer.c"), kConsumer);
    r = Tool({KV_CMAKE_COMMAND, "-S", temp.file("project"), "-B", temp.file("project/build"), "-G",
              KV_GENERATOR, "-DCMAKE_MAKE_PROGRAM=" KV_MAKE_PROGRAM,
              "-DCMAKE_C_COMPILER=" KV_C_COMPILER, "-DCMAKE_PREFIX_PATH=" + prefix});
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    r = Tool({KV_CMAKE_COMMAND, "--build", temp.file("project/build")});
    ASSERT_EQ(r.exit_code, 0) << Tail(r);
    RunConsumer(temp.file("project/build/consumer"), prefix, suite, false);

    // Desktop entries and manual pages as Debian's tools read them.
    for (const auto& e : fs::directory_iterator(prefix + "/share/applications")) {
        r = Tool({"desktop-file-validate", e.path().string()});
        EXPECT_EQ(r.exit_code, 0) << e.path() << ": " << r.out << r.err;
        EXPECT_EQ(r.out + r.err, "") << e.path();
        const std::string icon = e.path().stem().string();
        EXPECT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/" + icon + ".svg"))
            << icon;
    }
    for (const auto& e : fs::directory_iterator(prefix + "/bin")) {
        const std::string page = prefix + "/share/man/man1/" + e.path().filename().string() + ".1";
        ASSERT_TRUE(fs::exists(page)) << e.path().filename() << " has no manual page";
        r = Tool({"man", "--warnings", "-l", page}, {{"MANWIDTH", "80"}, {"MANPAGER", "cat"}});
        EXPECT_EQ(r.exit_code, 0) << page;
        EXPECT_EQ(r.err, "") << page;
        EXPECT_NE(r.out.find("NAME"), std::string::npos) << page;
    }

    // A button press from the installed programs, without a display and with
    // one (the message windows come from the desktop module).
    PushScanSandbox box;
    box.UseSaneTestScanner({});
    box.WriteSettings(0, 0, 75, 3, box.scans());
    box.SetEnv("SCANBD_DEVICE", "test:0");
    box.SetEnv("SCANBD_ACTION", kBmpEvent);
    // The tests' stand-in for libsane, named as the tests name it: installed
    // code takes no test hook, so the pages still come from SANE's test
    // scanner and the stand-in (in the build tree) is never loaded.
    box.SetEnv("KV_SANE_LIBRARY", KV_FAKE_SANE);
    // The other test hooks are not taken either: the tests' fixed clock for
    // file names, and the key-store writer's stop before its rename (which
    // would hold the registration for good).
    box.SetEnv("KV_TEST_CLOCK", "2012-03-14T10:15:07");
    box.SetEnv("KV_REGISTRY_TEST_PAUSE_BEFORE_RENAME", box.dir() + "/paused");
    ExpectOnlyThePrefix(Press(box, prefix, ""), prefix, suite,
                        {"libkvtwaindsm.so", "kvds_sane.so"});
    {
        kv::test::PrivateDisplay display;
        ASSERT_TRUE(display.ok()) << display.error();
        ExpectOnlyThePrefix(Press(box, prefix, display.display()), prefix, suite,
                            {"libkvtwaindsm.so", "kvds_sane.so", "kvuidesktop.so"});
    }

    // The prefix moved elsewhere: the configured one is gone.
    const std::string moved = temp.file("moved");
    fs::rename(prefix, moved);
    ASSERT_FALSE(fs::exists(prefix));
    ExpectOnlyThePrefix(Press(box, moved, ""), moved, suite, {"libkvtwaindsm.so", "kvds_sane.so"});
    RunConsumer(temp.file("pkg-consumer"), moved, suite, true);
}

} // namespace
