// kv-regsvr [-u] MODULE: registers (or with -u unregisters) an in-process COM
// server by calling its DllRegisterServer (DllUnregisterServer).
#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/program_options.h"
#include "platform/com/com.h"

namespace {

const char kUsage[] = "usage: kv-regsvr [-u] MODULE\n"
                      "       kv-regsvr --help | --version\n"
                      "\n"
                      "Registers the in-process COM server MODULE (a shared library) in the\n"
                      "machine's key store by calling its DllRegisterServer; -u unregisters it\n"
                      "(DllUnregisterServer). Exit codes: 0 done, 1 failed, 64 usage error.\n";

} // namespace

// Options are handled in the order given, so --help or --version acts as soon as it is reached,
// while an error further left wins. -u may stand before or after the module.
int main(int argc, char** argv) {
    bool unregister = false;
    const char* module_arg = nullptr;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // After "--" every argument counts as a module, which allows a file name that begins with
        // a dash.
        if (options_done || !kv::IsOption(a)) {
            if (module_arg != nullptr)
                return kv::UsageError("kv-regsvr", "one module only", kUsage);
            module_arg = argv[i];
        } else if (a == "--") {
            options_done = true;
        } else if (a == "-u") {
            unregister = true;
        } else if (a == "--help") {
            return kv::PrintHelp(kUsage);
        } else if (a == "--version") {
            return kv::PrintVersion("kv-regsvr");
        } else {
            return kv::UsageError("kv-regsvr", "unknown option " + a, kUsage);
        }
    }
    if (module_arg == nullptr)
        return kv::UsageError("kv-regsvr", "no module", kUsage);
    // The module registers the path it was loaded from: make it absolute.
    char real[PATH_MAX];
    if (!::realpath(module_arg, real)) {
        std::fprintf(stderr, "kv-regsvr: %s: %s\n", module_arg, std::strerror(errno));
        return 1;
    }
    // RTLD_NOW makes an unresolved function symbol fail here, with a message from dlerror, instead
    // of partway through the registration. RTLD_LOCAL keeps the module's symbols out of later
    // lookups by other libraries.
    void* module = ::dlopen(real, RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        std::fprintf(stderr, "kv-regsvr: %s\n", ::dlerror());
        return 1;
    }
    const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
    // Both entry points take no arguments and return an HRESULT, so one function type serves for
    // either.
    auto fn = reinterpret_cast<kv::com::DllRegisterServerFn>(::dlsym(module, entry));
    if (!fn) {
        std::fprintf(stderr, "kv-regsvr: %s has no %s\n", real, entry);
        return 1;
    }
    const kv::com::HRESULT hr = fn();
    // Success codes other than S_OK, such as S_FALSE, also end in exit code 0. A failure is
    // printed as its unsigned bits: E_ACCESSDENIED appears as 0x80070005.
    if (kv::com::FAILED(hr)) {
        std::fprintf(stderr, "kv-regsvr: %s of %s failed: 0x%08X\n", entry, real, unsigned(hr));
        return 1;
    }
    return 0;
}
