// Local users, shares and folder rights: what the network-management and ACL
// functions of Windows do for a sharing server, as a back end with two forms.
//   SambaBackend      the real one: useradd/userdel, Samba's smbpasswd, pdbedit,
//                     net usershare and testparm, POSIX ACLs through libacl
//   RecordingBackend  in memory, for tests: it records every change and can
//                     be told to fail any step
// Callers validate every name and path first; the back end runs what it is
// given with argument vectors, passwords on standard input only.
//
// Results are Windows error numbers (0 success).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::netshare {

inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kGenFailure = 31;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kDuplicateShare = 2118;  // NERR_DuplicateShare
inline constexpr int32_t kUserNotFound = 2221;    // NERR_UserNotFound
inline constexpr int32_t kUserExists = 2224;      // NERR_UserExists
inline constexpr int32_t kNetNameNotFound = 2310; // NERR_NetNameNotFound

struct Account {
    std::string name;
    uid_t uid = 0;
    gid_t gid = 0;
    std::string comment;
};

struct Share {
    std::string name;
    std::string path;
    std::string remark;
};

class Backend {
public:
    virtual ~Backend() = default;

    // A local account without a home or a Unix password, with a login shell
    // that refuses logins, and an SMB password whose age never expires. When
    // a later step fails, the account is removed again.
    virtual int32_t add_user(const std::string& name, const std::string& password,
                             const std::string& comment) = 0;
    // Removes the SMB account and the local account.
    virtual int32_t delete_user(const std::string& name) = 0;
    virtual std::optional<Account> find_user(const std::string& name) = 0;
    virtual std::optional<Account> find_uid(uid_t uid) = 0;

    // Every share this computer serves that has a folder (usershares and the
    // configuration's own sections); kAccessDenied when the list is refused.
    virtual int32_t list_shares(std::vector<Share>& out) = 0;
    // A share of folder path for the account uid alone (full control, no
    // guests). kDuplicateShare when the name is taken.
    virtual int32_t add_share(const Share& share, uid_t uid) = 0;
    virtual int32_t delete_share(const std::string& name) = 0;

    // Rights on an open folder (fd), changed through that descriptor:
    // whether the access list has an entry for uid;
    virtual int32_t has_user_entry(int fd, uid_t uid, bool& has) = 0;
    // rwx for uid in the access and the default list (so that what is made
    // inside inherits it), the mask recomputed;
    virtual int32_t grant_folder(int fd, uid_t uid) = 0;
    // --x for uid in the access list, so that it may pass through;
    virtual int32_t grant_search(int fd, uid_t uid) = 0;
    // whether account may pass through the folder (search right);
    virtual int32_t can_search(int fd, const Account& account, bool& can) = 0;
    // uid's entries removed from both lists, the mask recomputed.
    virtual int32_t remove_user_entry(int fd, uid_t uid) = 0;

    // This computer: the SMB (NetBIOS) name, the host name and every address
    // of its interfaces, and the first IPv4 address its host name resolves to
    // ("" when none).
    virtual std::string computer_name() = 0;
    virtual std::vector<std::string> local_names() = 0;
    virtual std::string first_ipv4() = 0;
};

} // namespace kv::netshare
