#include "platform/twain/twain_config.h"

#include <sys/stat.h>

#ifdef KV_TWAIN_HAVE_REGISTRY
#include "platform/registry/registry.h"
#endif

namespace kv::twain {

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

} // namespace

std::optional<std::string> ReadTwainSetting(const std::string& subKey, const std::string& name) {
#ifdef KV_TWAIN_HAVE_REGISTRY
    std::string path = kTwainKey;
    if (!subKey.empty())
        path += "\\" + subKey;
    return kv::registry::ReadMachineString(path, name);
#else
    (void)subKey;
    (void)name;
    return std::nullopt;
#endif
}

std::string SourceManagerPath() {
    if (auto v = ReadTwainSetting("", "SourceManager"); v && !v->empty())
        return *v;
    if (Exists(KV_TWAIN_BUILD_DSM))
        return KV_TWAIN_BUILD_DSM;
    return KV_TWAIN_INSTALL_DSM;
}

std::string SourceFolder() {
    if (auto v = ReadTwainSetting("", "SourceFolder"); v && !v->empty())
        return *v;
    if (Exists(KV_TWAIN_BUILD_SOURCES))
        return KV_TWAIN_BUILD_SOURCES;
    return KV_TWAIN_INSTALL_SOURCES;
}

} // namespace kv::twain
