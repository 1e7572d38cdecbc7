/*
 * Looks up program paths in the key store and starts programs as child processes. A failed lookup
 * gives an empty path, which StartProgram refuses with ENOENT, so callers can pass the result on
 * unchecked and handle a single kind of failure.
 */
#include "Launcher/program_start.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <optional>
#include <thread>

#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "platform/registry/registry.h"
#include "platform/ui/lang_library.h"

extern char** environ;

namespace launcher {

namespace {

// The value's buffer: 261 UTF-16 units, terminator included.
constexpr size_t kPathBufferUnits = 261;

} // namespace

std::string ReadProgramPath(uint32_t value_name) {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine,
                               CLauncherResources::BuiltinText(IDS_PROGRAMS_KEY), key) != 0)
        return "";
    std::optional<std::string> path = key.query_string(CLauncherResources::BuiltinText(value_name));
    // A path of 260 units makes 261 with its terminator and fits; one of 261 is refused, not cut
    // short.
    if (!path || kv::ui::Utf16Length(*path) + 1 > kPathBufferUnits)
        return "";
    return *path;
}

bool StartProgram(const std::vector<std::string>& argv) {
    if (argv.empty() || argv[0].empty()) {
        errno = ENOENT;
        return false;
    }
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which stay in place until the spawn call returns.
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, argv[0].c_str(), nullptr, nullptr, args.data(), environ);
    // posix_spawn returns its error instead of setting errno, so it is copied there for the
    // caller.
    if (error != 0) {
        errno = error;
        return false;
    }
    // The Launcher keeps no handle to what it started: the child is reaped
    // when it ends so that it leaves no zombie.
    std::thread([pid] {
        int status = 0;
        // A signal can interrupt the wait; only then is it repeated.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

std::vector<std::string> DropArgv(const std::string& target,
                                  const std::vector<std::string>& files) {
    std::vector<std::string> argv = {target};
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

} // namespace launcher
