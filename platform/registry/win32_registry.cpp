/*
 * Offers the Win32 registry calls on top of the key store. Each call that takes a handle for work
 * turns it into a store key with resolve, passes the request on, and copies results out through
 * hand_out or hand_out_name. Opening and creating return a heap object that the caller must give
 * back to RegCloseKey, while the two predefined roots need no closing. The store's result codes
 * are returned unchanged, so their numbers must stay equal to the Win32 ones.
 */
#include "platform/registry/win32_registry.h"

#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace kv::win32 {

// What an HKEY from new_handle points to. The magic number lets resolve and RegCloseKey tell such
// an object from another pointer.
struct RegKeyObject {
    static constexpr uint32_t kMagic = 0x4B564B59; // "KVKY"
    uint32_t magic = kMagic;
    kv::registry::Key key;
};

namespace {

using kv::registry::Hive;

// The predefined roots are matched before magic is read, since new_handle did not make them and
// they have no such object behind them.
bool resolve(HKEY h, kv::registry::Key& out) {
    if (h == HKEY_CURRENT_USER) {
        out = kv::registry::root_key(Hive::current_user);
        return true;
    }
    if (h == HKEY_LOCAL_MACHINE) {
        out = kv::registry::root_key(Hive::local_machine);
        return true;
    }
    if (!h || h->magic != RegKeyObject::kMagic)
        return false;
    out = h->key;
    return true;
}

bool predefined(HKEY h) {
    return h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

// Asks the file system whether this process could change the hive, without writing anything.
bool writable(Hive hive) {
    std::string path = kv::registry::hive_file_path(hive);
    if (access(path.c_str(), F_OK) == 0)
        return access(path.c_str(), W_OK) == 0;
    // A hive not written yet: its folder (or the nearest existing parent) decides.
    std::string dir = path.substr(0, path.rfind('/'));
    // Climbs one level at a time: for "/a/b/user.reg" with just "/a" present, it tries "/a/b" and
    // then settles on "/a". An empty result stands for "/".
    while (!dir.empty() && access(dir.c_str(), F_OK) != 0)
        dir = dir.substr(0, dir.rfind('/'));
    // Creating an entry in a folder takes both write and search permission.
    return access(dir.empty() ? "/" : dir.c_str(), W_OK | X_OK) == 0;
}

HKEY new_handle(kv::registry::Key key) {
    auto* obj = new RegKeyObject;
    obj->key = std::move(key);
    return obj;
}

// Copies bytes to a caller's buffer with the Win32 size protocol.
LONG hand_out(const std::vector<uint8_t>& bytes, LPBYTE data, LPDWORD data_size) {
    // With neither buffer nor size the caller wants no data, which is a success; a buffer of
    // unknown size is an error.
    if (!data_size)
        return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    DWORD need = DWORD(bytes.size());
    if (!data) {
        *data_size = need;
        return ERROR_SUCCESS;
    }
    if (*data_size < need) {
        *data_size = need;
        // Nothing is copied, but the caller has learned the size for a second try.
        return ERROR_MORE_DATA;
    }
    if (need)
        memcpy(data, bytes.data(), need);
    *data_size = need;
    return ERROR_SUCCESS;
}

// Unlike hand_out, this leaves the size alone when the buffer is too small. The capacity must
// include the NUL, but the size returned does not: "Resolution" needs 11 and reports 10.
LONG hand_out_name(const std::string& s, LPSTR name, LPDWORD name_size) {
    if (!name || !name_size)
        return ERROR_INVALID_PARAMETER;
    if (*name_size < s.size() + 1)
        return ERROR_MORE_DATA;
    memcpy(name, s.c_str(), s.size() + 1);
    *name_size = DWORD(s.size());
    return ERROR_SUCCESS;
}

} // namespace

LONG RegOpenKeyExA(HKEY key, LPCSTR sub_key, DWORD, REGSAM sam, PHKEY result) {
    kv::registry::Key base, k;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!resolve(key, base))
        return ERROR_INVALID_HANDLE;
    LONG r = base.open_subkey(sub_key ? sub_key : "", k);
    if (r != ERROR_SUCCESS)
        return r;
    // Write access is judged here, at opening, so that a caller hears of a read-only hive before
    // its first change.
    if ((sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) && !writable(k.hive()))
        return ERROR_ACCESS_DENIED;
    *result = new_handle(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, LPCSTR sub_key, DWORD, LPSTR, DWORD, REGSAM sam, void*, PHKEY result,
                     LPDWORD disposition) {
    kv::registry::Key base, k;
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    if (!resolve(key, base))
        return ERROR_INVALID_HANDLE;
    // Checked before create_subkey, so a hive that cannot be written is never asked to create a
    // key.
    if (!writable(base.hive())) {
        // Opening an existing key for reading still works for everyone.
        if (sam & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY))
            return ERROR_ACCESS_DENIED;
        LONG r = base.open_subkey(sub_key ? sub_key : "", k);
        // The key is missing and would have to be created, so the true obstacle is the lack of
        // write access.
        if (r != ERROR_SUCCESS)
            return r == ERROR_FILE_NOT_FOUND ? ERROR_ACCESS_DENIED : r;
        if (disposition)
            *disposition = REG_OPENED_EXISTING_KEY;
        *result = new_handle(std::move(k));
        return ERROR_SUCCESS;
    }
    bool created = false;
    LONG r = base.create_subkey(sub_key ? sub_key : "", k, &created);
    if (r != ERROR_SUCCESS)
        return r;
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = new_handle(std::move(k));
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, LPCSTR value_name, LPDWORD, LPDWORD type, LPBYTE data,
                      LPDWORD data_size) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    kv::registry::Value v;
    LONG r = k.query(value_name ? value_name : "", v);
    if (r != ERROR_SUCCESS)
        return r;
    // The type is set before the data is copied, so a caller whose buffer is too small still
    // learns it.
    if (type)
        *type = v.type;
    return hand_out(v.bytes, data, data_size);
}

LONG RegSetValueExA(HKEY key, LPCSTR value_name, DWORD, DWORD type, const BYTE* data,
                    DWORD data_size) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    if (!data && data_size)
        return ERROR_INVALID_PARAMETER;
    // A dword of another size could not be read back by as_dword, so it is refused here.
    if (type == REG_DWORD && data_size != 4)
        return ERROR_INVALID_PARAMETER;
    // raw may add terminators, so a later query can report more bytes than were passed: 3 for
    // "abc" becomes 4.
    return k.set(value_name ? value_name : "", kv::registry::Value::raw(type, data, data_size));
}

LONG RegDeleteValueA(HKEY key, LPCSTR value_name) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    return k.delete_value(value_name ? value_name : "");
}

LONG RegDeleteKeyA(HKEY key, LPCSTR sub_key) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    // An empty path would name the key itself, which this call does not delete.
    if (!sub_key || !*sub_key)
        return ERROR_INVALID_PARAMETER;
    return k.delete_subkey(sub_key);
}

LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPSTR class_name,
                   LPDWORD class_size, void*) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    // The names are fetched afresh on every call, so deleting a key between calls shifts the later
    // indexes down.
    std::vector<std::string> names;
    LONG r = k.subkey_names(names);
    if (r != ERROR_SUCCESS)
        return r;
    if (index >= names.size())
        return ERROR_NO_MORE_ITEMS;
    if (class_name && class_size && *class_size) {
        class_name[0] = 0;
        *class_size = 0;
    }
    return hand_out_name(names[index], name, name_size);
}

LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD name_size, LPDWORD, LPDWORD type,
                   LPBYTE data, LPDWORD data_size) {
    kv::registry::Key k;
    if (!resolve(key, k))
        return ERROR_INVALID_HANDLE;
    std::vector<kv::registry::NamedValue> values;
    LONG r = k.values(values);
    if (r != ERROR_SUCCESS)
        return r;
    if (index >= values.size())
        return ERROR_NO_MORE_ITEMS;
    const auto& nv = values[index];
    // On success this overwrites the capacity with the name's length, even if the data below does
    // not fit. A retry must set it again: a 64 that became 10 is too small for the same name.
    r = hand_out_name(nv.name, name, name_size);
    if (r != ERROR_SUCCESS)
        return r;
    if (type)
        *type = nv.value.type;
    return hand_out(nv.value.bytes, data, data_size);
}

LONG RegCloseKey(HKEY key) {
    // The predefined roots must be let through first, as they are not objects that can be deleted.
    if (predefined(key))
        return ERROR_SUCCESS;
    if (!key || key->magic != RegKeyObject::kMagic)
        return ERROR_INVALID_HANDLE;
    key->magic = 0;
    delete key;
    return ERROR_SUCCESS;
}

} // namespace kv::win32
