/*
 * Runs a test body in a forked child with ordinary rights and carries its answer back as text. The
 * parent picks the user before the fork; the child drops to it, runs the body and writes the
 * string into a pipe. The parent reads that pipe to its end and then reaps the child, whose exit
 * status fills in when the text alone does not tell of a failure.
 */
#include "tests/support/unprivileged.h"

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace kv::test {

UnprivilegedUser unprivileged_user() {
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid()};
    if (const passwd* pw = ::getpwnam("nobody"))
        return {pw->pw_uid, pw->pw_gid};
    return {65534, 65534};
}

std::string run_unprivileged(const std::function<std::string()>& body) {
    int fds[2];
    if (::pipe(fds) != 0)
        return std::string("pipe: ") + std::strerror(errno);
    const UnprivilegedUser user = unprivileged_user();
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::string("fork: ") + std::strerror(errno);
    }
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        // The groups go first and the user id last: once the user id is given up, the process may
        // no longer change the others.
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setresgid(user.gid, user.gid, user.gid) != 0 ||
             ::setresuid(user.uid, user.uid, user.uid) != 0 || ::geteuid() == 0))
            answer = std::string("cannot drop to an unprivileged user: ") + std::strerror(errno);
        else
            answer = body();
        size_t done = 0;
        while (done < answer.size()) {
            ssize_t n = ::write(fds[1], answer.data() + done, answer.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        ::_exit(answer.empty() ? 0 : 1);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[512];
    // Read to the end before waiting: a child whose answer is larger than the pipe holds would
    // otherwise block in write while the parent blocks in waitpid.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        answer.append(buf, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        return answer + " (the child ended by signal " + std::to_string(WTERMSIG(status)) + ")";
    if (WEXITSTATUS(status) != 0 && answer.empty())
        return "the child failed without an answer";
    return answer;
}

} // namespace kv::test
