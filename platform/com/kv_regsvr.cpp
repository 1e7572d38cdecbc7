// kv-regsvr [-u] MODULE: registers (or with -u unregisters) an in-process COM
// server by calling its DllRegisterServer (DllUnregisterServer).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/com.h"

int main(int argc, char** argv) {
    bool unregister = false;
    int i = 1;
    if (i < argc && std::strcmp(argv[i], "-u") == 0) {
        unregister = true;
        ++i;
    }
    if (i + 1 != argc) {
        std::fprintf(stderr, "usage: kv-regsvr [-u] MODULE\n");
        return 2;
    }
    // The module registers the path it was loaded from: make it absolute.
    char real[PATH_MAX];
    if (!::realpath(argv[i], real)) {
        std::fprintf(stderr, "kv-regsvr: %s: %s\n", argv[i], std::strerror(errno));
        return 1;
    }
    void* module = ::dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "kv-regsvr: %s\n", ::dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    auto fn = reinterpret_cast<kv::com::DllRegisterServerFn>(::dlsym(module, entry));
    if (!fn) {
        std::fprintf(stderr, "kv-regsvr: %s has no %s\n", real, entry);
        return 1;
    }
    const kv::com::HRESULT hr = fn();
    if (kv::com::FAILED(hr)) {
        std::fprintf(stderr, "kv-regsvr: %s of %s failed: 0x%08X\n", entry, real, unsigned(hr));
        return 1;
    }
    return 0;
}
