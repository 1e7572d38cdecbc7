// The real back end: local accounts through useradd/userdel, SMB accounts and
// shares through Samba's tools (smbpasswd, pdbedit, net usershare, testparm),
// folder rights through libacl. The Samba configuration is the system's, or
// the file that HKLM "Software\Kelo Vekar\Brantholm" "SmbConf" names.
#pragma once

#include "platform/netshare/netshare.h"

namespace kv::netshare {

class SambaBackend : public Backend {
public:
    // smb_conf: "" for Samba's own default.
    explicit SambaBackend(std::string smb_conf = "") : smb_conf_(std::move(smb_conf)) {}
    // With the configuration the key store names.
    static SambaBackend from_settings();
    const std::string& smb_conf() const { return smb_conf_; }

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

    std::string computer_name() override;
    std::vector<std::string> local_names() override;
    std::string first_ipv4() override;

private:
    // "net" with the configuration option.
    std::vector<std::string> net(std::initializer_list<std::string> args) const;
    std::string smb_conf_;
};

// The key that holds the sharing server's settings.
inline constexpr char kSettingsKey[] = "Software\\Kelo Vekar\\Brantholm";

} // namespace kv::netshare
