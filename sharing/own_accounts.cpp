#include "sharing/own_accounts.h"

#include "platform/netshare/samba_backend.h"
#include "platform/registry/registry.h"

namespace brantholm {

namespace {
std::string accounts_key() {
    return std::string(kv::netshare::kSettingsKey) + "\\Accounts";
}
} // namespace

bool RecordOwnAccount(const std::string& name, uid_t uid) {
    kv::registry::Key key;
    return kv::registry::create_key(kv::registry::Hive::local_machine, accounts_key(), key) == 0 &&
           key.set(name, kv::registry::Value::dword(uint32_t(uid))) == 0;
}

bool IsOwnAccount(const std::string& name, uid_t uid) {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, accounts_key(), key) != 0)
        return false;
    auto recorded = key.query_dword(name);
    return recorded && *recorded == uint32_t(uid);
}

void ForgetOwnAccount(const std::string& name) {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, accounts_key(), key) == 0)
        key.delete_value(name);
}

bool IsRegularUid(uid_t uid) {
    return uid >= 1000 && uid <= 60000;
}

} // namespace brantholm
