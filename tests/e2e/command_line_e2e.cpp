// Every program's command line as a user or a packager tries it: --help and
// --version answer on standard output and change nothing, an unknown option
// is a usage error (64) told on standard error, and a program that needs
// something of its surroundings (a display, scanbd's variables) says what is
// missing. The key store and the home folder stay as they were.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// How a program is started: its file, or the shell with the script.
std::vector<std::string> Command(const std::string& name) {
    static const std::map<std::string, std::vector<std::string>> commands = {
        {"kestrowe", {KV_KESTROWE}},
        {"kv-sti-event", {KV_STI_EVENT}},
        {"kv-scanbd-action.sh", {"/bin/sh", KV_SCANBD_SCRIPT}},
        {"kvdevice", {KV_DEVICE_TOOL}},
        {"palimbe", {KV_PALIMBE}},
        {"kv-regsvr", {KV_REGSVR}},
        {"kv-reg", {KV_REG}},
        {"kvlauncher", {KV_LAUNCHER}},
        {"quillmere", {KV_QUILLMERE}},
    };
    // A name without an entry throws std::out_of_range, so a program added to the test's list
    // needs its command in this map too.
    return commands.at(name);
}

enum class Stream { out, err };
// How the expected text is compared: anywhere in the output, at its beginning, or as the complete
// output. Error cases use the first, since the usage text follows the message.
enum class Match { holds, starts, whole };

// One run of a program and what it must answer. `env` is added to the variables every run gets,
// and a name listed there is also spared from the ones the test unsets.
struct Case {
    const char* program;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> env;
    int exit_code;
    Stream says_on; // the other stream stays empty
    std::string text;
    Match match = Match::holds;
};

// Every file below `dir` with its bytes.
std::map<std::string, std::string> Snapshot(const std::string& dir) {
    // Folders are entered as "<dir>", so comparing two snapshots also shows an empty folder that
    // was added or removed, besides changed, new and missing files. Times and permissions are not
    // compared.
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(dir))
        files[e.path().string()] = e.is_regular_file() ? kv::test::read_text(e.path()) : "<dir>";
    return files;
}

// Builds a table of 40 runs, three for each of the nine programs and 13 special ones, then starts
// them one after another against the same key store and home folder.
TEST(CommandLineE2E, HelpVersionUnknownOptionsAndWhatIsMissing) {
    const std::string version = KV_VERSION_TEXT;
    std::vector<Case> cases;
    for (const char* p : {"kestrowe", "kv-sti-event", "kv-scanbd-action.sh", "kvdevice", "palimbe",
                          "kv-regsvr", "kv-reg", "kvlauncher", "quillmere"}) {
        const std::string name = p;
        cases.push_back({p, {"--help"}, {}, 0, Stream::out, "usage: " + name, Match::starts});
        // Compared whole, so the answer is one line with the name and the version and nothing
        // else, which a packager's script can parse.
        cases.push_back(
            {p, {"--version"}, {}, 0, Stream::out, name + " " + version + "\n", Match::whole});
        // The shell script words its refusal differently from the other programs.
        const std::string unknown =
            name == "kv-scanbd-action.sh" ? "unknown argument" : "unknown option";
        cases.push_back(
            {p, {"--frobnicate"}, {}, 64, Stream::err, name + ": " + unknown + " --frobnicate\n"});
    }
    // Options among the Part's arguments and after a command.
    cases.push_back(
        {"kestrowe",
         {"/StiDevice:test:0", "/StiEvent:{38B94A1D-5D82-420B-3ADB-E9C003DD4049}", "-x"},
         {},
         64,
         Stream::err,
         "kestrowe: unknown option -x\n"});
    cases.push_back({"kvdevice", {"dump", "--all"}, {}, 64, Stream::err, "unknown option --all"});
    // The option is known here, but its value is missing.
    cases.push_back({"kv-sti-event", {"--app"}, {}, 64, Stream::err, "--app needs"});
    cases.push_back({"kv-reg", {}, {}, 64, Stream::err, "kv-reg: no command"});
    cases.push_back({"kv-reg",
                     {"get", "HKLM\\Software", "x"},
                     {},
                     64,
                     Stream::err,
                     "kv-reg: unknown command get"});
    // Two arguments where `set` needs three: the key and the value name are there, the value is
    // not.
    cases.push_back({"kv-reg",
                     {"set", "HKLM\\Software", "x"},
                     {},
                     64,
                     Stream::err,
                     "set takes a key, a value name and a value"});
    // The path lacks its root key. The next case has the root but nothing below it, and gets the
    // same message.
    cases.push_back({"kv-reg",
                     {"set", "Software\\Kelo Vekar", "x", "y"},
                     {},
                     64,
                     Stream::err,
                     "must begin with HKEY_LOCAL_MACHINE"});
    cases.push_back({"kv-reg",
                     {"set", "HKLM\\", "x", "y"},
                     {},
                     64,
                     Stream::err,
                     "must begin with HKEY_LOCAL_MACHINE"});
    // What is missing, named.
    cases.push_back({"palimbe", {}, {}, 69, Stream::err, "palimbe: no display"});
    // After "--" a book may be named like an option; the editor then wants
    // its display.
    cases.push_back(
        {"quillmere", {"--", "--help"}, {}, 1, Stream::err, "quillmere: cannot open the display"});
    // Of the two variables scanbd provides, this case and the next give one each, so the message
    // has to name the one that is absent.
    cases.push_back({"kv-scanbd-action.sh",
                     {},
                     {{"SCANBD_ACTION", "bmp"}},
                     64,
                     Stream::err,
                     "SCANBD_DEVICE is not set"});
    cases.push_back({"kv-scanbd-action.sh",
                     {},
                     {{"SCANBD_DEVICE", "test:0"}},
                     64,
                     Stream::err,
                     "SCANBD_ACTION is not set"});
    // The same lack as in the script's first case, but found by the program itself, which puts its
    // own name before the message.
    cases.push_back({"kv-sti-event",
                     {"--scanbd"},
                     {{"SCANBD_ACTION", "bmp"}},
                     64,
                     Stream::err,
                     "kv-sti-event: SCANBD_DEVICE is not set"});

    // The home and the registry are separate folders below this one. The folder itself serves as
    // XDG_RUNTIME_DIR, so what a program leaves there does not count as a change to either.
    kv::test::TempDir dir("kv-cli");
    const std::string home = dir.file("home");
    const std::string registry = dir.file("registry");
    fs::create_directories(home);
    fs::create_directories(registry);
    // A key store without the push-scan program's registration: --help must
    // not add it.
    kv::test::write_text(registry + "/user.reg", "Windows Registry Editor Version 5.00\n\n"
                                                 "[HKEY_CURRENT_USER\\Software\\Kelo Vekar\\Test]\n"
                                                 "\"Kept\"=\"as it is\"\n\n");
    kv::test::write_text(registry + "/machine.reg",
                         "Windows Registry Editor Version 5.00\n\n"
                         "[HKEY_LOCAL_MACHINE\\Software\\Kelo Vekar\\TWAIN\\SANE Source]\n"
                         "\"Device\"=\"test:0\"\n\n");
    // Taken after both files are written and before the first program starts; every run is
    // measured against this one state.
    const auto store = Snapshot(registry);

    for (const Case& c : cases) {
        // The arguments go behind the command, so the script's help run becomes /bin/sh, the
        // script, --help.
        std::vector<std::string> argv = Command(c.program);
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        std::string label = c.program;
        for (const std::string& a : c.args)
            label += " " + a;
        SCOPED_TRACE(label);
        kv::test::ToolOptions options;
        options.env = {
            {"HOME", home}, {"KV_REGISTRY_DIR", registry}, {"XDG_RUNTIME_DIR", dir.path()}};
        options.env.insert(options.env.end(), c.env.begin(), c.env.end());
        // Keeps the tester's own session out of the result: with DISPLAY inherited, palimbe could
        // open its window instead of reporting that there is no display.
        options.unset_env = {"DISPLAY",       "WAYLAND_DISPLAY", "SCANBD_DEVICE",
                             "SCANBD_ACTION", "XDG_CONFIG_HOME", "XDG_STATE_HOME",
                             "XDG_DATA_HOME", "KV_DEVICE_STATE"};
        // A variable the case sets must not be on the unset list as well. With SCANBD_ACTION=bmp,
        // only that name leaves the list, and SCANBD_DEVICE stays unset as the case needs.
        for (const auto& [name, value] : c.env)
            std::erase(options.unset_env, name);
        const kv::test::ToolResult r = kv::test::run_tool(argv, options);
        // Ends the whole test, because without a started program the exit code and output checked
        // below mean nothing.
        ASSERT_TRUE(r.started);
        EXPECT_EQ(r.exit_code, c.exit_code) << r.out << r.err;
        const std::string& said = c.says_on == Stream::out ? r.out : r.err;
        const std::string& quiet = c.says_on == Stream::out ? r.err : r.out;
        if (c.match == Match::whole) {
            EXPECT_EQ(said, c.text);
        } else if (c.match == Match::starts) {
            // Searching backwards from position 0 can match only at the very start, so a result of
            // 0 means that the output begins with the text.
            EXPECT_EQ(said.rfind(c.text, 0), 0u) << said;
        } else {
            EXPECT_NE(said.find(c.text), std::string::npos) << said;
        }
        EXPECT_EQ(quiet, "");
        // Only usage errors owe the reader the usage text; the missing display cases end with 69
        // or 1 and are not held to it.
        if (c.exit_code == 64 && c.says_on == Stream::err) {
            EXPECT_NE(r.err.find("usage: "), std::string::npos) << "the usage follows the error";
        }
        // Checked after every run and not once at the end, so the trace names the command that
        // made the change.
        EXPECT_EQ(Snapshot(registry), store) << "the key store changed";
        EXPECT_TRUE(fs::is_empty(home)) << "something was made in the home folder";
    }
}

} // namespace
