// The test back end: accounts, shares and folder rights in memory. Every
// change is logged as a line ("add_share SCAN$ /p 1001"); `fail` makes a step
// fail with a given error ("list", "add_user", "delete_user", "add_share",
// "delete_share", "has_entry", "grant_folder", "grant_search", "remove_entry").
// Folders are real (they are opened by the caller) and their rights are kept
// per inode; the search check uses the folder's mode bits for owner and
// others and the rights given here.
#pragma once

#include <map>
#include <set>
#include <utility>

#include "platform/netshare/netshare.h"

namespace kv::netshare {

class RecordingBackend : public Backend {
public:
    struct Rights {
        std::set<uid_t> full;   // rwx in the access and default lists
        std::set<uid_t> search; // --x
    };

    std::map<std::string, Account> users; // by name
    std::vector<Share> shares;
    std::map<std::string, uid_t> share_users; // share name -> the account it is for
    std::map<std::pair<dev_t, ino_t>, Rights> rights;
    std::map<std::string, int32_t> fail;
    std::vector<std::string> log;
    std::string computer = "KVHOST";
    std::vector<std::string> names = {"kvhost", "127.0.0.1", "::1", "192.0.2.10"};
    std::string ipv4 = "127.0.1.1";
    uid_t next_uid = 990;

    // Adds an account as if it existed before.
    void add_account(const std::string& name, uid_t uid, const std::string& comment = "");
    // The rights kept for the folder at path ("" nothing).
    const Rights* rights_of(const std::string& path) const;

    int32_t add_user(const std::string& name, const std::string& password,
                     const std::string& comment) override;
    int32_t delete_user(const std::string& name) override;
    std::optional<Account> find_user(const std::string& name) override;
    std::optional<Account> find_uid(uid_t uid) override;

    int32_t list_shares(std::vector<Share>& out) override;
    int32_t add_share(const Share& share, uid_t uid) override;
    int32_t delete_share(const std::string& name) override;

    int32_t has_user_entry(int fd, uid_t uid, bool& has) override;
    int32_t grant_folder(int fd, uid_t uid) override;
    int32_t grant_search(int fd, uid_t uid) override;
    int32_t can_search(int fd, const Account& account, bool& can) override;
    int32_t remove_user_entry(int fd, uid_t uid) override;

    std::string computer_name() override { return computer; }
    std::vector<std::string> local_names() override { return names; }
    std::string first_ipv4() override { return ipv4; }

private:
    int32_t failing(const std::string& step) const;
    Rights* folder(int fd);
};

} // namespace kv::netshare
