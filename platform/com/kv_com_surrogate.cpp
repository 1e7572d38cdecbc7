// kv-com-surrogate: runs an in-process COM server for another process, which
// started it with a socket as standard input and output (the elevation
// moniker, through pkexec). Under pkexec it acts for the user pkexec names
// (PKEXEC_UID): it then reads the machine's own key store only and loads only
// modules that root owns and nobody else can write.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/com/surrogate.h"

int main() {
    kv::com::SurrogateOptions options;
    if (std::getenv("PKEXEC_UID")) {
        options.for_another_user = true;
        ::unsetenv("KV_REGISTRY_DIR");
    }
    ::signal(SIGPIPE, SIG_IGN);
    // The socket moves off the standard streams, which become /dev/null, so
    // that nothing the server or its tools print can break the conversation.
    const int fd = ::fcntl(0, F_DUPFD_CLOEXEC, 3);
    if (fd < 0) {
        std::perror("kv-com-surrogate: no connection on standard input");
        return 1;
    }
    const int null = ::open("/dev/null", O_RDWR);
    if (null < 0 || ::dup2(null, 0) < 0 || ::dup2(null, 1) < 0) {
        std::perror("kv-com-surrogate: /dev/null");
        return 1;
    }
    if (null > 2)
        ::close(null);
    if (::chdir("/") != 0)
        return 1;
    return kv::com::serve_surrogate(fd, options);
}
