/*
 * Runs a test body as root in forked processes whose mounts and processes vanish with them, and
 * gives that body helpers to rearrange its view of the machine. Errors travel as text, with "" for
 * success: the innermost process writes the body's answer to a pipe, and the parent reads it to
 * the end before collecting the exit status. The mount and network helpers change whatever
 * namespace the caller is in, so they belong inside the body.
 */
#include "tests/support/private_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

namespace {

// A pipe may take only part of a long answer, so each write goes on where the last one stopped.
void write_answer(int fd, const std::string& answer) {
    size_t done = 0;
    while (done < answer.size()) {
        const ssize_t n = ::write(fd, answer.data() + done, answer.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
}

int wait_for(pid_t pid) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

std::string run_in_private_namespace(const std::function<std::string()>& body) {
    if (::geteuid() != 0)
        return "private namespaces need root";
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const pid_t pid = ::fork();
    if (pid < 0)
        return std::string("fork: ") + std::strerror(errno);
    if (pid == 0) {
        ::close(fds[0]);
        // CLONE_NEWPID leaves the caller in its old process namespace and puts only its later
        // children in the new one, hence the second fork.
        if (::unshare(CLONE_NEWNS | CLONE_NEWPID) != 0) {
            write_answer(fds[1], std::string("unshare: ") + std::strerror(errno));
            ::_exit(1);
        }
        // The first child is the namespace's first process: when it ends,
        // the kernel ends every other process in it.
        const pid_t init = ::fork();
        if (init < 0) {
            write_answer(fds[1], std::string("fork: ") + std::strerror(errno));
            ::_exit(1);
        }
        if (init == 0) {
            std::string answer;
            // Where / is a shared mount, later mounts would spread to the machine, so this must
            // come before /proc and anything body mounts.
            if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                answer = std::string("making mounts private: ") + std::strerror(errno);
            else if (::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) !=
                     0)
                answer = std::string("mounting /proc: ") + std::strerror(errno);
            else
                answer = body();
            // The answer must be out before _exit, which skips the exit handlers and stdio buffers
            // copied from the test process by fork.
            write_answer(fds[1], answer);
            ::_exit(answer.empty() ? 0 : 1);
        }
        ::close(fds[1]);
        // A first process killed by a signal becomes exit status 1 here, so the parent sees a
        // plain failure.
        const int status = wait_for(init);
        ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[512];
    // Read gives 0 only once every write end is closed, so the parent had to close its own.
    // Waiting first instead could hang on an answer larger than the pipe's buffer.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        answer.append(buf, size_t(n));
    }
    ::close(fds[0]);
    const int status = wait_for(pid);
    if (!WIFEXITED(status))
        return answer + " (the namespace ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0 && answer.empty())
        return "the namespace failed without an answer";
    return answer;
}

std::string bind_copy_of_etc(const std::string& copy_dir) {
    // "/etc/." copies the contents of /etc into copy_dir, not a folder named etc.
    ToolResult cp = run_tool({"cp", "-a", "/etc/.", copy_dir});
    if (!cp.ok())
        return "copying /etc: " + cp.err;
    return bind_mount(copy_dir, "/etc");
}

std::string run_over_root_folders(const std::function<std::string()>& body) {
    OpenTempDir open;
    std::string answers;
    for (const std::string& tmpdir : {std::string("/tmp"), open.path()}) {
        ScopedEnv env;
        env.set("TMPDIR", tmpdir);
        TempDir etc("kvetc");
        const std::string answer = run_in_private_namespace([&]() -> std::string {
            if (std::string e = bind_copy_of_etc(etc.path()); !e.empty())
                return e;
            return body();
        });
        // A failure does not stop the loop: if only the first run fails, the result is one line,
        // "TMPDIR=/tmp: " and its answer.
        if (!answer.empty())
            answers += "TMPDIR=" + tmpdir + ": " + answer + "\n";
    }
    return answers;
}

std::string mount_tmpfs(const std::string& path, const std::string& options) {
    if (::mount("tmpfs", path.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0)
        return "tmpfs on " + path + ": " + std::strerror(errno);
    return "";
}

std::string bind_mount(const std::string& source, const std::string& target) {
    if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
        return "binding " + source + " over " + target + ": " + std::strerror(errno);
    return "";
}

std::string private_empty_folder(const std::string& path) {
    namespace fs = std::filesystem;
    // Normalizing comes before the prefix test, so "/etc/../srv/x" counts as "/srv/x" and not as a
    // folder below /etc.
    const fs::path folder = fs::path(path).lexically_normal();
    const fs::path parent = folder.parent_path();
    const bool in_etc = folder.string().rfind("/etc/", 0) == 0;
    if (!in_etc) {
        if (!fs::is_directory(parent))
            return parent.string() + " is not a folder";
        // The tmpfs hides everything else in the parent folder for the rest of the namespace's
        // life.
        if (std::string e = mount_tmpfs(parent.string()); !e.empty())
            return e;
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    // create_directories returns false for a folder that still exists, so a failed removal is an
    // error too.
    if (!fs::create_directories(folder, ec) || ec)
        return "creating " + folder.string() + ": " + ec.message();
    return "";
}

std::string private_loopback() {
    if (::unshare(CLONE_NEWNET) != 0)
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    // A socket belongs to the network namespace it was made in, so it is opened after unshare.
    const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (s < 0)
        return std::string("socket: ") + std::strerror(errno);
    ifreq r = {};
    std::strncpy(r.ifr_name, "lo", IFNAMSIZ - 1);
    std::string error;
    if (::ioctl(s, SIOCGIFFLAGS, &r) != 0)
        error = std::string("SIOCGIFFLAGS lo: ") + std::strerror(errno);
    // The flags just read are kept and IFF_UP is added, since SIOCSIFFLAGS sets the whole word.
    r.ifr_flags |= IFF_UP;
    if (error.empty() && ::ioctl(s, SIOCSIFFLAGS, &r) != 0)
        error = std::string("SIOCSIFFLAGS lo: ") + std::strerror(errno);
    ::close(s);
    return error;
}

} // namespace kv::test
