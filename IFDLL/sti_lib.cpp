/*
 * Finds the device library's path, loads the library and binds its two entry points. Load takes
 * its path from LibraryPath, which starts from the installed default, lets the registry setting
 * replace it and turns down a path that is not absolute. The three members are set together at the
 * end of a successful load and cleared together by Free, so a non-null module_ means both pointers
 * can be called.
 */
#include "IFDLL/sti_lib.h"

#include <dlfcn.h>

#include "IFDLL/dump_log.h"
#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"

namespace yarnstok {

namespace {

constexpr const char* kKey = "Software\\Kelo Vekar\\Yarnstok";
constexpr const char* kValue = "DeviceLibrary";

} // namespace

std::string CStiLib::LibraryPath() {
    std::string path = kv::paths::installed_path(KV_DEVICE_LIBRARY_DEFAULT);
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, kKey, key) == 0)
        if (const auto set = key.query_string(kValue))
            path = *set;
    if (path.empty() || path[0] != '/') {
        DumpLog().Error(CDumpLog::kDevice,
                        "    CStiLib::Load: the device library must be an absolute path (%s)\n",
                        path.c_str());
        return std::string();
    }
    return path;
}

bool CStiLib::Load() {
    if (module_)
        return true;
    const std::string path = LibraryPath();
    if (path.empty())
        return false;
    // RTLD_NOW makes unresolved symbols fail here instead of at the first device call; RTLD_LOCAL
    // keeps the library's symbols out of later lookups.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        DumpLog().Error(CDumpLog::kDevice, "    CStiLib::Load: %s\n", dlerror());
        return false;
    }
    // Held in locals until both are found, so a failed load leaves the members null and Load can
    // be tried again.
    auto command = reinterpret_cast<StiCommandProc>(dlsym(module, "StiCommand"));
    auto status = reinterpret_cast<StiGetStatusProc>(dlsym(module, "StiGetStatus"));
    if (!command || !status) {
        DumpLog().Error(CDumpLog::kDevice, "    CStiLib::Load: %s lacks an entry point\n",
                        path.c_str());
        dlclose(module);
        return false;
    }
    module_ = module;
    command_ = command;
    status_ = status;
    return true;
}

void CStiLib::Free() {
    if (module_)
        dlclose(module_);
    module_ = nullptr;
    command_ = nullptr;
    status_ = nullptr;
}

} // namespace yarnstok
