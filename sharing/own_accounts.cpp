/*
 * Keeps two registry records per account name: the account's uid and the uid of its creator.
 * RecordOwnAccount writes both and ForgetOwnAccount removes both. The questions compare the stored
 * uid with the one passed in, so a name that was deleted and made again under another uid no
 * longer matches.
 */
#include "sharing/own_accounts.h"

#include "platform/netshare/samba_backend.h"
#include "platform/registry/registry.h"

namespace brantholm {

namespace {

std::string subkey(const char* name) {
    return std::string(kv::netshare::kSettingsKey) + "\\" + name;
}

// An unopened key and a missing value both give nullopt, so when the store cannot be read an
// account counts as not ours.
std::optional<uint32_t> recorded(const char* key_name, const std::string& name) {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, subkey(key_name), key) != 0)
        return std::nullopt;
    return key.query_dword(name);
}

} // namespace

bool RecordOwnAccount(const std::string& name, uid_t uid, uid_t creator) {
    kv::registry::Key accounts, creators;
    if (kv::registry::create_key(kv::registry::Hive::local_machine, subkey("Accounts"), accounts) !=
            0 ||
        kv::registry::create_key(kv::registry::Hive::local_machine, subkey("Creators"), creators) !=
            0)
        return false;
    // The creator is written first and taken back if the second write fails, so a new account is
    // not left recorded without its creator.
    if (creators.set(name, kv::registry::Value::dword(uint32_t(creator))) != 0)
        return false;
    if (accounts.set(name, kv::registry::Value::dword(uint32_t(uid))) != 0) {
        creators.delete_value(name);
        return false;
    }
    return true;
}

bool IsOwnAccount(const std::string& name, uid_t uid) {
    const auto account = recorded("Accounts", name);
    return account && *account == uint32_t(uid);
}

bool IsOwnAccountOf(const std::string& name, uid_t uid, uid_t caller) {
    const auto creator = recorded("Creators", name);
    return IsOwnAccount(name, uid) && creator && *creator == uint32_t(caller);
}

void ForgetOwnAccount(const std::string& name) {
    // Each key is handled by itself, so one that cannot be opened does not keep the other's record
    // alive.
    for (const char* key_name : {"Accounts", "Creators"}) {
        kv::registry::Key key;
        if (kv::registry::open_key(kv::registry::Hive::local_machine, subkey(key_name), key) == 0)
            key.delete_value(name);
    }
}

bool IsRegularUid(uid_t uid) {
    return uid >= 1000 && uid <= 60000;
}

} // namespace brantholm
