/*
 * Keeps accounts, shares and folder rights in maps and vectors, so that callers can be exercised
 * without touching the system. A step that can be made to fail asks failing() first and returns
 * the planned error before it changes or logs anything. Successful changes then update the public
 * containers and append a line to log. Folder rights are found through folder(), which identifies
 * a folder by device and inode, so different descriptors of the same folder share one record.
 */
#include "platform/netshare/recording_backend.h"

#include <sys/stat.h>

#include "base/ascii.h"

namespace kv::netshare {

// The uid serves as the group id too. An account of the same name is replaced, and nothing is
// logged.
void RecordingBackend::add_account(const std::string& name, uid_t uid, const std::string& comment) {
    users[name] = Account{name, uid, uid, comment};
}

// Null means either that the path cannot be examined or that nothing was recorded for it. Unlike
// folder(), this lookup does not create a record.
const RecordingBackend::Rights* RecordingBackend::rights_of(const std::string& path) const {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return nullptr;
    auto it = rights.find({st.st_dev, st.st_ino});
    return it == rights.end() ? nullptr : &it->second;
}

// The callers test for a nonzero value, so a step planned with kSuccess runs as usual.
int32_t RecordingBackend::failing(const std::string& step) const {
    auto it = fail.find(step);
    return it == fail.end() ? kSuccess : it->second;
}

// The first use of a folder creates an empty record, so null means only that fd is not a usable
// folder.
RecordingBackend::Rights* RecordingBackend::folder(int fd) {
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode))
        return nullptr;
    return &rights[{st.st_dev, st.st_ino}];
}

int32_t RecordingBackend::add_user(const std::string& name, const std::string& password,
                                   const std::string& comment) {
    if (int32_t e = failing("add_user"))
        return e;
    if (users.count(name))
        return kUserExists;
    // Numbers are handed out downwards: with the initial next_uid the first account gets 990 and
    // the second 989.
    users[name] = Account{name, next_uid, next_uid, comment};
    --next_uid;
    // The log notes only that a password was given, never its text.
    log.push_back("add_user " + name + " " + comment + (password.empty() ? "" : " (password)"));
    return kSuccess;
}

int32_t RecordingBackend::delete_user(const std::string& name) {
    if (int32_t e = failing("delete_user"))
        return e;
    if (!users.erase(name))
        return kUserNotFound;
    log.push_back("delete_user " + name);
    return kSuccess;
}

std::optional<Account> RecordingBackend::find_user(const std::string& name) {
    auto it = users.find(name);
    if (it == users.end())
        return std::nullopt;
    return it->second;
}

// When two accounts have the same uid, the first in name order is returned.
std::optional<Account> RecordingBackend::find_uid(uid_t uid) {
    for (const auto& [name, a] : users)
        if (a.uid == uid)
            return a;
    return std::nullopt;
}

int32_t RecordingBackend::list_shares(std::vector<Share>& out) {
    // Cleared before the planned failure is checked, so a failed call leaves an empty list.
    out.clear();
    if (int32_t e = failing("list"))
        return e;
    out = shares;
    return kSuccess;
}

int32_t RecordingBackend::add_share(const Share& share, uid_t uid) {
    if (int32_t e = failing("add_share"))
        return e;
    // Share names are compared without regard to ASCII case: "Scan$" collides with "SCAN$".
    for (const Share& s : shares)
        if (kv::ascii_equal_nocase(s.name, share.name))
            return kDuplicateShare;
    shares.push_back(share);
    share_users[share.name] = uid;
    log.push_back("add_share " + share.name + " " + share.path + " " + std::to_string(uid));
    return kSuccess;
}

int32_t RecordingBackend::delete_share(const std::string& name) {
    if (int32_t e = failing("delete_share"))
        return e;
    for (auto it = shares.begin(); it != shares.end(); ++it) {
        if (kv::ascii_equal_nocase(it->name, name)) {
            // The stored spelling is used, as it is the key in share_users. Logging and that
            // removal come first because erasing the share invalidates the iterator.
            log.push_back("delete_share " + it->name);
            share_users.erase(it->name);
            shares.erase(it);
            return kSuccess;
        }
    }
    return kNetNameNotFound;
}

int32_t RecordingBackend::has_user_entry(int fd, uid_t uid, bool& has) {
    has = false;
    if (int32_t e = failing("has_entry"))
        return e;
    Rights* r = folder(fd);
    if (!r)
        return kGenFailure;
    has = r->full.count(uid) || r->search.count(uid);
    return kSuccess;
}

int32_t RecordingBackend::grant_folder(int fd, uid_t uid) {
    if (int32_t e = failing("grant_folder"))
        return e;
    Rights* r = folder(fd);
    if (!r)
        return kGenFailure;
    // Granting twice keeps one entry in the set but writes two log lines.
    r->full.insert(uid);
    log.push_back("grant_folder " + std::to_string(uid));
    return kSuccess;
}

int32_t RecordingBackend::grant_search(int fd, uid_t uid) {
    if (int32_t e = failing("grant_search"))
        return e;
    Rights* r = folder(fd);
    if (!r)
        return kGenFailure;
    r->search.insert(uid);
    log.push_back("grant_search " + std::to_string(uid));
    return kSuccess;
}

// Has no planned failure. For the owner only the owner bit counts, so a recorded grant does not
// help when that bit is off; for anyone else a grant of either kind or the others bit is enough.
// Group bits are not consulted.
int32_t RecordingBackend::can_search(int fd, const Account& account, bool& can) {
    struct stat st;
    Rights* r = folder(fd);
    if (!r || ::fstat(fd, &st) != 0)
        return kGenFailure;
    if (st.st_uid == account.uid)
        can = (st.st_mode & S_IXUSR) != 0;
    else
        can = r->full.count(account.uid) || r->search.count(account.uid) ||
              (st.st_mode & S_IXOTH) != 0;
    return kSuccess;
}

int32_t RecordingBackend::remove_user_entry(int fd, uid_t uid) {
    if (int32_t e = failing("remove_entry"))
        return e;
    Rights* r = folder(fd);
    if (!r)
        return kGenFailure;
    // Removing an absent uid succeeds and is logged as well.
    r->full.erase(uid);
    r->search.erase(uid);
    log.push_back("remove_entry " + std::to_string(uid));
    return kSuccess;
}

} // namespace kv::netshare
