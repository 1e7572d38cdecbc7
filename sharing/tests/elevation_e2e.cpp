// The elevation moniker end to end: a user who is not root (nobody) asks for
// the class; pkexec asks polkit, whose answer comes from a rules file; the
// surrogate runs as root from the installed place. All of it in a private
// mount and process namespace with its own /run, system bus and polkitd.
#include <fcntl.h>
#include <grp.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/com/elevation.h"
#include "platform/netshare/samba_backend.h"
#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"
#include "sharing/include/easy_setting.h"
#include "sharing/tests/registration_support.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_samba.h"

namespace brantholm::test {
namespace {

namespace fs = std::filesystem;
using namespace kv::com;
using kv::test::run_tool;

// Searched for in the command line and environment of every process, so it has to be a text that
// turns up nowhere else.
constexpr char kPassword[] = "E2eSecret0x1Yz";
constexpr char kUser[] = "ZT_e2e00001";
// Asks for a new object of the class in braces, run with administrator rights.
constexpr char16_t kMoniker[] =
    u"Elevation:Administrator!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}";

// Asks every 100 ms and gives up once the limit has passed. The time is checked between calls, so
// a slow ready() can overrun it. The steady clock keeps changes of the system time out of the
// wait.
bool WaitFor(const std::function<bool()>& ready, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (ready())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// What the unprivileged caller saw, and what root saw of the surrogate
// while the caller held its proxy.
struct Attempt {
    std::string caller; // the caller's report ("" for success)
    // What CoGetObject returned in the child, or E_FAIL when the attempt itself broke down.
    HRESULT hr = 0;
    bool surrogate_seen = false;
    // The whole "Uid:" line of the process's status, which begins with the real and the effective
    // uid.
    std::string surrogate_uid;
    std::string surrogate_env;
    bool secret_visible = false;
};

Attempt Failed(const std::string& why) {
    Attempt a;
    a.caller = why;
    // The default of 0 would read as success. E_FAIL fits neither the YES nor the NO round, so a
    // broken attempt is reported in both.
    a.hr = E_FAIL;
    return a;
}

// The kernel separates arguments and variables with NUL bytes. As line breaks they can be printed
// in a problem report.
std::string ProcText(const std::string& path) {
    std::string text = kv::test::read_text(path);
    for (char& c : text)
        if (c == '\0')
            c = '\n';
    return text;
}

// Runs the caller as nobody; while it holds the proxy (it says so on a pipe
// and waits for an answer), every process's command line and environment
// is searched for the password and the surrogate's user and environment
// are read. The caller inherits this process's environment, in which
// KV_REGISTRY_DIR is unset: it finds the class in the machine's own store.
Attempt TryAsNobody(const std::string& folder, const std::string& surrogate) {
    Attempt a;
    // The child writes one 'H' while it holds the proxy and later its answer; the parent sends one
    // 'G' back to let it go on.
    int to_parent[2], to_child[2];
    if (::pipe(to_parent) != 0 || ::pipe(to_child) != 0)
        return Failed("pipe");
    // Both sides close the ends they do not use. The parent's read loop ends when the last write
    // end of to_parent is closed, so an open copy of its own would make it wait forever.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(to_parent[0]);
        ::close(to_child[1]);
        // Leaves with _exit, so that destructors and exit handlers of objects copied from the
        // parent do not run a second time in the child.
        auto finish = [&](HRESULT hr, const std::string& report) {
            // The code in decimal, a line break, then the report. A clean success is "0" and the
            // line break with nothing after it.
            const std::string line = std::to_string(hr) + "\n" + report;
            if (::write(to_parent[1], line.data(), line.size()) < 0)
                ::_exit(3);
            ::_exit(0);
        };
        // The order matters: once the uid is nobody's, the process may no longer change its
        // groups. Setting the real, effective and saved ids leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            finish(E_FAIL, "cannot become nobody");
        ComPtr<IEasySetting> object;
        BIND_OPTS3 options;
        // The class has to run in a process of its own and not be loaded into this one.
        options.dwClassContext = CLSCTX_LOCAL_SERVER;
        const HRESULT hr = CoGetObject(kMoniker, &options, IID_IEasySetting, object.out());
        std::string report;
        // After a refusal no 'H' is sent and the parent does not search /proc. What tells of a
        // start then is the watch on the surrogate's file in the test.
        if (SUCCEEDED(hr)) {
            Bstr user = Bstr::from_utf8(kUser), pw = Bstr::from_utf8(kPassword),
                 comment(u"Account for the scanner to save the scanned images to PC"),
                 path = Bstr::from_utf8(folder), share(u"SCAN_E2E00001$"),
                 remark(u"Sharing for the scanner to save the scanned images to PC");
            if (object->CreateUser(user.get(), pw.get(), comment.get()) != S_OK)
                report += "CreateUser failed\n";
            short code = -1;
            if (object->SetKyoyu(path.get(), share.get(), user.get(), pw.get(), remark.get(),
                                 &code) != S_OK ||
                code != 0)
                report += "SetKyoyu: " + std::to_string(code) + "\n";
            // Held: root looks now.
            char go = 0;
            // Sent after both calls, so the password has already passed through the surrogate when
            // root looks. The read then blocks with the proxy still held, which keeps the
            // surrogate there to be seen.
            if (::write(to_parent[1], "H", 1) != 1 || ::read(to_child[0], &go, 1) != 1)
                report += "lost the test\n";
        }
        // Released by hand because finish leaves without running destructors.
        object.reset();
        finish(hr, report);
    }
    ::close(to_parent[1]);
    ::close(to_child[0]);
    std::string got;
    char c;
    while (::read(to_parent[0], &c, 1) == 1) {
        // 'H' is the signal only as the very first byte. The answer begins with a number, so the
        // two cannot be confused.
        if (c == 'H' && got.empty()) {
            for (const auto& entry : fs::directory_iterator("/proc")) {
                const std::string name = entry.path().filename();
                // Process folders have names made of digits alone; the rest of /proc is skipped.
                if (name.find_first_not_of("0123456789") != std::string::npos)
                    continue;
                const std::string cmdline = ProcText(entry.path() / "cmdline");
                const std::string environ = ProcText(entry.path() / "environ");
                if (cmdline.find(kPassword) != std::string::npos ||
                    environ.find(kPassword) != std::string::npos)
                    a.secret_visible = true;
                // Some processes have no readable exe link, and one may end during the search.
                // With the error code the result is then an empty path, which matches nothing,
                // instead of an exception.
                std::error_code ec;
                if (fs::read_symlink(entry.path() / "exe", ec) == surrogate) {
                    a.surrogate_seen = true;
                    std::istringstream status(kv::test::read_text(entry.path() / "status"));
                    for (std::string line; std::getline(status, line);)
                        if (line.rfind("Uid:", 0) == 0)
                            a.surrogate_uid = line;
                    a.surrogate_env = environ;
                }
            }
            // Lets the child release its proxy and report. 'H' is not added to the text, so the
            // answer still starts at the front.
            if (::write(to_child[1], "G", 1) != 1)
                break;
            continue;
        }
        got += c;
    }
    ::close(to_parent[0]);
    ::close(to_child[1]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // The first line break ends the code; the report may hold more of them. A child that died
    // before answering leaves none, which is why its exit status is not needed.
    const size_t nl = got.find('\n');
    if (nl == std::string::npos)
        return Failed("the caller gave no answer");
    a.hr = HRESULT(std::stol(got.substr(0, nl)));
    a.caller = got.substr(nl + 1);
    return a;
}

void WriteRules(const char* result) {
    // For YES the function returns polkit.Result.YES for this action. For any other action it
    // returns nothing and leaves the decision to the rules after it.
    const std::string rules = std::string("polkit.addRule(function(action, subject) {\n"
                                          "    if (action.id == \"org.kelovekar.brantholm\")\n"
                                          "        return polkit.Result.") +
                              result + ";\n});\n";
    // polkit reads its rules files in the order of their names, and the first answer counts, so
    // 00- puts this one ahead of the system's own. The test has put a copy over /etc by now.
    kv::test::write_text("/etc/polkit-1/rules.d/00-kv-test.rules", rules);
    ::chmod("/etc/polkit-1/rules.d/00-kv-test.rules", 0644);
}

class Elevation : public ::testing::Test {
protected:
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (private namespaces, polkitd, a system bus)";
        REQUIRE_TOOLS("pkexec", "pkaction", "dbus-daemon", "/usr/lib/polkit-1/polkitd", "net");
    }
};

TEST_F(Elevation, YesRunsTheSurrogateAsRootAndNoRefusesWithoutIt) {
    kv::test::TempDir temp("kvelevate");
    // The body returns its problems as text. A failed preparation returns at once, since nothing
    // after it could work, while failed checks are collected so that one run reports on both
    // rounds.
    const std::string answer = kv::test::run_in_private_namespace([&]() -> std::string {
        std::ostringstream problems;
        const std::string base = temp.path();
        ::chmod(base.c_str(), 0711);
        fs::create_directories(base + "/etc");
        if (std::string e = kv::test::bind_copy_of_etc(base + "/etc"); !e.empty())
            return e;
        // Hides the machine's own /run, so that the bus socket waited for below can only be the
        // one of this test.
        if (std::string e = kv::test::mount_tmpfs("/run"); !e.empty())
            return e;
        fs::create_directories("/run/dbus");

        // The installed layout: the surrogate and the module where the
        // action's exec path says, owned by root.
        const fs::path installed = KV_COM_SURROGATE_INSTALLED;
        const fs::path plugin_dir = installed.parent_path();
        // A mount needs a folder that exists. If the plugin folder is not there, its parent is
        // covered and the folder is made inside the new mount; either way the files copied next
        // stay out of a real installation.
        const fs::path mount_point = fs::exists(plugin_dir) ? plugin_dir : plugin_dir.parent_path();
        if (std::string e = kv::test::mount_tmpfs(mount_point); !e.empty())
            return e;
        fs::create_directories(plugin_dir);
        fs::copy_file(KV_COM_SURROGATE, installed);
        const std::string module = plugin_dir / "libbrantholm.so";
        fs::copy_file(BRANTHOLM_MODULE, module);
        ::chmod(module.c_str(), 0644);

        // The action, beside the system's own.
        const std::string actions = base + "/actions";
        // The bind mount below hides the whole system folder, so its files are copied first and
        // the other actions stay known.
        fs::create_directories(actions);
        for (const auto& entry : fs::directory_iterator("/usr/share/polkit-1/actions"))
            fs::copy_file(entry.path(), actions / entry.path().filename());
        fs::copy_file(BRANTHOLM_POLICY, actions + "/org.kelovekar.brantholm.policy");
        if (std::string e = kv::test::bind_mount(actions, "/usr/share/polkit-1/actions");
            !e.empty())
            return e;

        // The class in the machine's store, and a Samba configuration of the
        // test's own for the shares.
        const std::string machine = kv::paths::machine_config_folder();
        if (std::string e = kv::test::private_empty_folder(machine); !e.empty())
            return e;
        kv::test::ScopedEnv env;
        // Points registration at the folder that is the machine's store, so the class is still
        // found there once the variable is unset.
        env.set("KV_REGISTRY_DIR", machine);
        ModuleEntries m = LoadModule(module.c_str());
        if (!m.reg || FAILED(m.reg()))
            return "registration failed";
        const std::string samba = base + "/samba";
        // Samba accepts a usershare folder only if root owns it, the sticky bit is set and others
        // cannot write to it, hence mode 01770 below.
        for (const char* d : {"private", "state", "cache", "lock", "pid", "ncalrpc", "log",
                              "bind-dns", "usershares"})
            fs::create_directories(samba + "/" + d);
        ::chmod((samba + "/usershares").c_str(), 01770);
        const std::string conf = base + "/smb.conf";
        kv::test::write_text(conf, kv::test::ThrowawaySmbConf(samba));
        kv::registry::Key key;
        kv::registry::create_key(kv::registry::Hive::local_machine, kv::netshare::kSettingsKey,
                                 key);
        // The surrogate learns of the test's Samba configuration through this setting in the
        // store.
        key.set("SmbConf", kv::registry::Value::string(conf));
        // pkexec starts its program with a reduced environment, so the variable would not reach
        // the surrogate. Caller and surrogate both have to use the machine's store.
        env.unset("KV_REGISTRY_DIR");
        const std::string folder = base + "/scans";
        // Given to nobody on the next line, because SetKyoyu refuses a folder the caller does not
        // own.
        fs::create_directories(folder);
        ::chown(folder.c_str(), 65534, 65534);

        kv::test::BackgroundProcess bus({"dbus-daemon", "--system", "--nofork", "--nopidfile"}, {},
                                        base + "/dbus.log");
        // Clients can connect once the socket exists, and polkitd needs the bus to start.
        if (!WaitFor([] { return fs::exists("/run/dbus/system_bus_socket"); },
                     std::chrono::seconds(30)))
            return "no system bus: " + kv::test::read_text(base + "/dbus.log");

        for (const char* result : {"YES", "NO"}) {
            // Written before polkitd starts, so each round's daemon reads its rule at the start
            // and the test does not depend on a reload.
            WriteRules(result);
            kv::test::BackgroundProcess polkitd({"/usr/lib/polkit-1/polkitd", "--no-debug"}, {},
                                                base + "/polkitd.log");
            std::string shown;
            if (!WaitFor(
                    [&] {
                        // Succeeds once polkitd answers on the bus and knows the action, so it
                        // serves as the sign of readiness. The last output is kept for the check
                        // below.
                        auto r = run_tool(
                            {"pkaction", "--verbose", "--action-id", "org.kelovekar.brantholm"});
                        shown = r.out;
                        return r.ok();
                    },
                    std::chrono::seconds(30)))
                return "polkitd does not answer: " + kv::test::read_text(base + "/polkitd.log");
            // pkexec picks the action by the path of the program. If this path differed from the
            // installed one, it would fall back to its general action and the rule would not
            // apply.
            if (shown.find("Brindlecote") == std::string::npos ||
                shown.find("org.freedesktop.policykit.exec.path -> " + installed.string()) ==
                    std::string::npos)
                problems << "pkaction shows:\n" << shown << "\n";

            // Set just before the attempt, so the copying above is not counted. Starting a program
            // opens its file, which IN_OPEN reports. Non-blocking, because in the NO round no
            // event is expected and a plain read would hang.
            const int watch = ::inotify_init1(IN_NONBLOCK);
            ::inotify_add_watch(watch, installed.c_str(), IN_OPEN);
            const Attempt a = TryAsNobody(folder, installed);
            char events[4096];
            const bool opened = ::read(watch, events, sizeof events) > 0;
            ::close(watch);
            if (std::string(result) == "YES") {
                if (a.hr != S_OK || !a.caller.empty())
                    problems << "YES: " << std::hex << a.hr << std::dec << " " << a.caller << "\n";
                // The line must begin with 0 for both the real and the effective uid.
                if (!a.surrogate_seen || a.surrogate_uid.find("Uid:\t0\t0") != 0)
                    problems << "YES: surrogate " << a.surrogate_seen << " " << a.surrogate_uid
                             << "\n";
                // pkexec names its caller here, and 65534 is nobody. The server judges whose
                // folder it may share by this value.
                if (a.surrogate_env.find("PKEXEC_UID=65534") == std::string::npos)
                    problems << "YES: the surrogate's environment:\n" << a.surrogate_env << "\n";
                if (a.secret_visible)
                    problems << "the password is in a command line or environment\n";
                // Asks Samba's own tool with the test's configuration, so the share is proved
                // outside the server's answer.
                const std::string info =
                    run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out;
                if (info.find("path=" + folder) == std::string::npos)
                    problems << "no share:\n" << info << "\n";
                // Shows that the watch does notice a start; without this, silence in the NO round
                // would prove nothing.
                if (!opened)
                    problems << "the watch saw no start of the surrogate\n";
            } else {
                // A refusal by polkit has to reach the caller as a cancelled elevation and not as
                // a general failure.
                if (a.hr != HRESULT_CANCELLED)
                    problems << "NO: " << std::hex << a.hr << std::dec << " " << a.caller << "\n";
                if (opened || a.surrogate_seen)
                    problems << "NO: the surrogate was started\n";
            }
            // Ends this round's daemon, so that the next one can take its name on the bus and read
            // the new rule.
            polkitd.kill();
        }
        return problems.str();
    });
    EXPECT_EQ(answer, "");
}

} // namespace
} // namespace brantholm::test
