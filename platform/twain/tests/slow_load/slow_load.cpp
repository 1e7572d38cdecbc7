// A library whose loading waits until a test lets it go, so that the test
// can act while the loader's lock is held. KV_SLOW_LOAD_FDS names two
// descriptors: the library writes a byte to the first once it is loading,
// then waits for a byte on the second.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace {

__attribute__((constructor)) void WaitWhileLoading() {
    const char* fds = std::getenv("KV_SLOW_LOAD_FDS");
    int loading = -1, go = -1;
    if (fds == nullptr || std::sscanf(fds, "%d %d", &loading, &go) != 2)
        return;
    char byte = 1;
    if (::write(loading, &byte, 1) == 1)
        (void)!::read(go, &byte, 1);
}

} // namespace
