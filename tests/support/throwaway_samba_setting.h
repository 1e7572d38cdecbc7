// The share back end's setting that names a throw-away Samba's
// configuration (throwaway_samba.h), for the tests that link the key store
// and the back end: inline, so that the test support itself links neither.
#pragma once

#include <string>

#include "platform/netshare/samba_backend.h"
#include "platform/registry/registry.h"

namespace kv::test {

// Points the back end at conf: "" or what went wrong.
inline std::string NameThrowawaySmbConf(const std::string& conf) {
    kv::registry::Key key;
    if (kv::registry::create_key(kv::registry::Hive::local_machine, kv::netshare::kSettingsKey,
                                 key) != 0 ||
        key.set("SmbConf", kv::registry::Value::string(conf)) != 0)
        return "cannot write the SmbConf setting";
    return "";
}

} // namespace kv::test
