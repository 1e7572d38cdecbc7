/*
 * Resolves the source-manager library and the plugin folder by trying the machine-wide setting
 * first, then the build tree, then the install prefix. Nothing is cached here, so each call reads
 * the key store again.
 */
#include "platform/twain/twain_config.h"

#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"

namespace kv::twain {

std::optional<std::string> ReadTwainSetting(const std::string& subKey, const std::string& name) {
    std::string path = kTwainKey;
    if (!subKey.empty())
        path += "\\" + subKey;
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, path, key) !=
        kv::registry::kSuccess)
        return std::nullopt;
    return key.query_string(name);
}

std::string SourceManagerPath() {
    // An empty stored string counts as not set, so it gives the default rather than an empty path.
    if (auto v = ReadTwainSetting("", "SourceManager"); v && !v->empty())
        return *v;
    if (kv::paths::in_build_tree())
        return KV_TWAIN_BUILD_DSM;
    return kv::paths::installed_path(KV_TWAIN_INSTALL_DSM);
}

std::string SourceFolder() {
    if (auto v = ReadTwainSetting("", "SourceFolder"); v && !v->empty())
        return *v;
    if (kv::paths::in_build_tree())
        return KV_TWAIN_BUILD_SOURCES;
    return kv::paths::installed_path(KV_TWAIN_INSTALL_SOURCES);
}

} // namespace kv::twain
