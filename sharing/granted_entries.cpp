/*
 * Stores in the registry which folders each share of an account needs, and answers from a copy in
 * memory whether another share needs the same folder. ReadGrantedEntries fills the map that
 * FoldersOf and NeededByAnother work on; WriteGrantedEntries changes the registry for one share
 * and leaves that map as it was. A folder is identified by device and inode, its path being kept
 * to find it again. A missing key counts as nothing kept, while other failures to open it return
 * false, so the two can be told apart.
 */
#include "sharing/granted_entries.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

#include "base/ascii.h"
#include "platform/netshare/samba_backend.h"
#include "platform/registry/registry.h"

namespace brantholm {

namespace {

// Each uid has a subkey of its own, so an account can be forgotten by deleting one tree.
std::string key_of(uid_t uid) {
    return std::string(kv::netshare::kSettingsKey) + "\\Entries\\" + std::to_string(uid);
}

// The path goes last because it may hold colons itself; parse() splits at the first two alone.
std::string format(const GrantedFolder& f) {
    return std::to_string(f.dev) + ":" + std::to_string(f.ino) + ":" + f.path;
}

// "<device>:<inode>:<path>" with an absolute path; false for anything else.
bool parse(const std::string& text, GrantedFolder& out) {
    // In "2049:131:/srv/a:b" a is 4 and b is 8, which gives 2049, 131 and "/srv/a:b".
    const size_t a = text.find(':');
    const size_t b = a == std::string::npos ? a : text.find(':', a + 1);
    if (b == std::string::npos || a == 0 || b == a + 1 || b + 1 >= text.size() ||
        text[b + 1] != '/')
        return false;
    auto number = [](const std::string& digits, uint64_t& v) {
        // The largest 64-bit number has 20 digits; a larger one of the same length is caught by
        // errno below. The digit test is needed because strtoull would also take spaces and a
        // sign.
        if (digits.empty() || digits.size() > 20 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        char* end = nullptr;
        errno = 0;
        v = std::strtoull(digits.c_str(), &end, 10);
        return errno == 0 && *end == '\0';
    };
    // out may be partly filled when this fails, so a caller must drop it then, as
    // ReadGrantedEntries does.
    return number(text.substr(0, a), out.dev) && number(text.substr(a + 1, b - a - 1), out.ino) &&
           !(out.path = text.substr(b + 1)).empty();
}

} // namespace

bool DescribeFolder(int fd, const std::string& path, GrantedFolder& out) {
    struct stat st;
    if (::fstat(fd, &st) != 0)
        return false;
    // Device and inode come from the open descriptor; path is stored as given and is not compared
    // with it.
    out = {uint64_t(st.st_dev), uint64_t(st.st_ino), path};
    return true;
}

bool ReadGrantedEntries(uid_t uid, GrantedEntries& out) {
    out.clear();
    kv::registry::Key key;
    const int32_t opened =
        kv::registry::open_key(kv::registry::Hive::local_machine, key_of(uid), key);
    if (opened == kv::registry::kFileNotFound)
        return true;
    std::vector<kv::registry::NamedValue> values;
    if (opened != kv::registry::kSuccess || key.values(values) != kv::registry::kSuccess)
        return false;
    for (const kv::registry::NamedValue& v : values) {
        const auto texts = v.value.as_multi_string();
        // A value without a name or of another type is passed over, and so is a single text that
        // does not parse; neither makes the read fail.
        if (v.name.empty() || !texts)
            continue;
        // Names differing only in case share one list. A share whose texts all fail to parse still
        // gets an entry, an empty one.
        GrantedFolders& folders = out[kv::ascii_lower(v.name)];
        for (const std::string& text : *texts) {
            GrantedFolder f;
            if (parse(text, f))
                folders.push_back(std::move(f));
        }
    }
    return true;
}

bool WriteGrantedEntries(uid_t uid, const std::string& share, const GrantedFolders& folders) {
    kv::registry::Key key;
    if (folders.empty()) {
        const int32_t opened =
            kv::registry::open_key(kv::registry::Hive::local_machine, key_of(uid), key);
        if (opened == kv::registry::kFileNotFound)
            return true;
        if (opened != kv::registry::kSuccess)
            return false;
        const int32_t deleted = key.delete_value(share);
        // A value already gone is the wanted state, so it counts as success.
        if (deleted != kv::registry::kSuccess && deleted != kv::registry::kFileNotFound)
            return false;
        std::vector<kv::registry::NamedValue> left;
        // Removes the uid's key with its last share. If the listing fails the key stays, which is
        // no error: the share's value is gone, and an empty key reads as no entries.
        if (key.values(left) == kv::registry::kSuccess && left.empty())
            return ForgetGrantedEntries(uid);
        return true;
    }
    // The new list replaces the stored one, so folders must hold every folder the share still
    // needs, not just the added ones.
    std::vector<std::string> texts;
    for (const GrantedFolder& f : folders)
        texts.push_back(format(f));
    return kv::registry::create_key(kv::registry::Hive::local_machine, key_of(uid), key) ==
               kv::registry::kSuccess &&
           key.set(share, kv::registry::Value::multi_string(texts)) == kv::registry::kSuccess;
}

bool ForgetGrantedEntries(uid_t uid) {
    // Opens the key above, since the uid's key is deleted from there by name.
    kv::registry::Key parent;
    const int32_t opened =
        kv::registry::open_key(kv::registry::Hive::local_machine,
                               std::string(kv::netshare::kSettingsKey) + "\\Entries", parent);
    if (opened == kv::registry::kFileNotFound)
        return true;
    if (opened != kv::registry::kSuccess)
        return false;
    const int32_t deleted = parent.delete_tree(std::to_string(uid));
    return deleted == kv::registry::kSuccess || deleted == kv::registry::kFileNotFound;
}

GrantedFolders FoldersOf(const GrantedEntries& entries, const std::string& share) {
    const auto found = entries.find(kv::ascii_lower(share));
    return found == entries.end() ? GrantedFolders() : found->second;
}

bool NeededByAnother(const GrantedEntries& entries, const std::string& except,
                     const GrantedFolder& folder) {
    // The map's keys are already in lower case, so only this name needs folding.
    const std::string skip = kv::ascii_lower(except);
    for (const auto& [share, folders] : entries) {
        if (share == skip)
            continue;
        for (const GrantedFolder& f : folders)
            if (f.same_folder(folder))
                return true;
    }
    return false;
}

} // namespace brantholm
