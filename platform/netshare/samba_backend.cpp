/*
 * Carries out account, share and folder operations on the running system. Accounts and shares go
 * through command-line tools started by run_command, whose exit codes and messages are mapped to
 * the error numbers of the interface; folder rights are handed to the ACL functions, and lookups
 * use the C library. When smb_conf_ is set, it is passed to each Samba tool, so that they all work
 * on the same configuration. Creating an account takes several steps, and a later failure undoes
 * the earlier ones.
 */
#include "platform/netshare/samba_backend.h"

#include <arpa/inet.h>
#include <grp.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <pwd.h>
#include <unistd.h>

#include <future>

#include "base/ascii.h"
#include "platform/netshare/command.h"
#include "platform/netshare/folder_rights.h"
#include "platform/netshare/listing.h"
#include "platform/registry/registry.h"

namespace kv::netshare {

namespace {

// Exit codes of useradd and userdel. They tell these cases apart without reading any message text.
constexpr int kUseraddNameInUse = 9;
constexpr int kUserdelNoSuchUser = 6;

// Copies the strings, because pw points into a buffer that ends with the calling function. Null
// stands for a lookup that worked but found no one.
std::optional<Account> from_passwd(const passwd* pw) {
    if (!pw)
        return std::nullopt;
    Account a;
    a.name = pw->pw_name;
    a.uid = pw->pw_uid;
    a.gid = pw->pw_gid;
    a.comment = pw->pw_gecos ? pw->pw_gecos : "";
    return a;
}

// Matching on words works because run_command fixes the C locale; lowering the text first also
// catches "Permission denied" and "ACCESS DENIED".
bool mentions_denial(const std::string& text) {
    const std::string lower = kv::ascii_lower(text);
    return lower.find("permission denied") != std::string::npos ||
           lower.find("access denied") != std::string::npos;
}

std::string host_name() {
    char name[256] = {};
    // One byte less than the zeroed buffer is offered, so the name stays terminated even when it
    // is cut.
    if (::gethostname(name, sizeof name - 1) != 0)
        return "";
    return name;
}

} // namespace

SambaBackend SambaBackend::from_settings() {
    kv::registry::Key key;
    // Only an absolute path is accepted, since a relative one would depend on the current folder.
    // A missing key or value falls back to the default back end.
    if (kv::registry::open_key(kv::registry::Hive::local_machine, kSettingsKey, key) == 0)
        if (auto conf = key.query_string("SmbConf"); conf && !conf->empty() && (*conf)[0] == '/')
            return SambaBackend(*conf);
    return SambaBackend();
}

std::vector<std::string> SambaBackend::net(std::initializer_list<std::string> args) const {
    std::vector<std::string> argv = {"net"};
    if (!smb_conf_.empty())
        argv.insert(argv.end(), {"-s", smb_conf_});
    argv.insert(argv.end(), args);
    return argv;
}

int32_t SambaBackend::add_user(const std::string& name, const std::string& password,
                               const std::string& comment) {
    const std::string nologin =
        system_program("nologin").empty() ? "/usr/sbin/nologin" : system_program("nologin");
    // The "--" ends the options, so a name that begins with a dash is not read as one.
    CommandResult r = run_command({"useradd", "--system", "--no-create-home", "--shell", nologin,
                                   "--comment", comment, "--", name});
    if (!r.ok())
        return r.exit_code == kUseraddNameInUse ? kUserExists : kGenFailure;
    // The result of the undo is dropped; the caller gets the error of the step that failed.
    auto undo_account = [&] { run_command({"userdel", "--", name}); };
    // Here -s makes smbpasswd read from standard input and -c names the configuration, whereas
    // pdbedit and net take the configuration with -s.
    std::vector<std::string> smbpasswd = {"smbpasswd", "-a", "-s"};
    if (!smb_conf_.empty())
        smbpasswd.insert(smbpasswd.end(), {"-c", smb_conf_});
    smbpasswd.push_back(name);
    // smbpasswd reads the new password and its repetition, hence the two equal lines. On standard
    // input it does not show up in the process list.
    r = run_command(smbpasswd, password + "\n" + password + "\n");
    if (!r.ok()) {
        undo_account();
        return kGenFailure;
    }
    std::vector<std::string> pdbedit = {"pdbedit"};
    if (!smb_conf_.empty())
        pdbedit.insert(pdbedit.end(), {"-s", smb_conf_});
    // The X flag marks the password as one that does not expire; -r changes the entry that
    // smbpasswd has just made.
    pdbedit.insert(pdbedit.end(), {"-r", "-c", "[X]", "-u", name});
    r = run_command(pdbedit);
    if (!r.ok()) {
        // The steps are undone newest first: the SMB entry goes while the local account it belongs
        // to still exists.
        std::vector<std::string> remove = {"smbpasswd", "-x"};
        if (!smb_conf_.empty())
            remove.insert(remove.end(), {"-c", smb_conf_});
        remove.push_back(name);
        run_command(remove);
        undo_account();
        return kGenFailure;
    }
    return kSuccess;
}

int32_t SambaBackend::delete_user(const std::string& name) {
    std::vector<std::string> remove = {"smbpasswd", "-x"};
    if (!smb_conf_.empty())
        remove.insert(remove.end(), {"-c", smb_conf_});
    remove.push_back(name);
    // An account without an SMB half is still removed.
    run_command(remove);
    // This command alone decides the result.
    CommandResult r = run_command({"userdel", "--", name});
    if (r.ok())
        return kSuccess;
    return r.exit_code == kUserdelNoSuchUser ? kUserNotFound : kGenFailure;
}

std::optional<Account> SambaBackend::find_user(const std::string& name) {
    passwd pw, *found = nullptr;
    // Holds the strings that pw points to. An entry too large for it makes the call fail, which is
    // reported like an unknown name.
    std::vector<char> buf(16384);
    if (::getpwnam_r(name.c_str(), &pw, buf.data(), buf.size(), &found) != 0)
        return std::nullopt;
    return from_passwd(found);
}

std::optional<Account> SambaBackend::find_uid(uid_t uid) {
    passwd pw, *found = nullptr;
    std::vector<char> buf(16384);
    if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &found) != 0)
        return std::nullopt;
    return from_passwd(found);
}

int32_t SambaBackend::list_shares(std::vector<Share>& out) {
    out.clear();
    // With -s testparm does not wait for a key press before it prints; the configuration file is a
    // plain argument without an option.
    std::vector<std::string> testparm = {"testparm", "-s"};
    if (!smb_conf_.empty())
        testparm.push_back(smb_conf_);
    // Each tool reads Samba's whole configuration before it answers, and the
    // server wizard lists the shares on every change of a typed folder: the
    // two run side by side, so that a key waits for one start-up, not two.
    std::future<CommandResult> config =
        std::async(std::launch::async, [&testparm] { return run_command(testparm); });
    CommandResult r = run_command(net({"usershare", "info", "--long"}));
    // Collected before either result is examined, so both tools have finished whichever return is
    // taken below.
    CommandResult t = config.get();
    if (!r.ok())
        return mentions_denial(r.err + r.out) ? kAccessDenied : kGenFailure;
    out = parse_usershare_info(r.out);
    r = std::move(t);
    if (!r.ok())
        return mentions_denial(r.err) ? kAccessDenied : kGenFailure;
    // Usershares come first and win: a configuration section whose name differs from one only in
    // case is left out.
    for (Share& s : parse_testparm_shares(r.out)) {
        bool seen = false;
        for (const Share& have : out)
            seen = seen || kv::ascii_equal_nocase(have.name, s.name);
        if (!seen)
            out.push_back(std::move(s));
    }
    return kSuccess;
}

int32_t SambaBackend::add_share(const Share& share, uid_t uid) {
    // `net usershare add` replaces a usershare of the same name: look first.
    std::vector<Share> existing;
    if (int32_t e = list_shares(existing); e != kSuccess)
        return e;
    for (const Share& s : existing)
        if (kv::ascii_equal_nocase(s.name, share.name))
            return kDuplicateShare;
    // S-1-22-1-N is Samba's SID for the Unix user N, and F is full control: uid 990 gives
    // "S-1-22-1-990:F". As the only entry in the list, it shuts out other accounts.
    CommandResult r =
        run_command(net({"usershare", "add", "--", share.name, share.path, share.remark,
                         "S-1-22-1-" + std::to_string(uid) + ":F", "guest_ok=n"}));
    if (r.ok())
        return kSuccess;
    return mentions_denial(r.err + r.out) ? kAccessDenied : kGenFailure;
}

int32_t SambaBackend::delete_share(const std::string& name) {
    CommandResult r = run_command(net({"usershare", "delete", "--", name}));
    if (r.ok())
        return kSuccess;
    // A failure whose text does not speak of a denial is reported as a missing share.
    return mentions_denial(r.err + r.out) ? kAccessDenied : kNetNameNotFound;
}

// This method and the next three pass results on unchanged, because the values 5 and 31 used there
// equal kAccessDenied and kGenFailure.
int32_t SambaBackend::has_user_entry(int fd, uid_t uid, bool& has) {
    return folder_has_user_entry(fd, uid, has);
}
int32_t SambaBackend::grant_folder(int fd, uid_t uid) {
    return folder_grant_user(fd, uid);
}
int32_t SambaBackend::grant_search(int fd, uid_t uid) {
    return folder_grant_search(fd, uid);
}
int32_t SambaBackend::remove_user_entry(int fd, uid_t uid) {
    return folder_remove_user(fd, uid);
}

int32_t SambaBackend::can_search(int fd, const Account& account, bool& can) {
    std::vector<gid_t> groups(64);
    int n = int(groups.size());
    // When the buffer is too small, the call fails and sets n to the number needed: for 100 groups
    // the first try leaves n at 100 and the second fills the enlarged list. The primary group is
    // included.
    if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &n) < 0) {
        groups.resize(size_t(n));
        if (::getgrouplist(account.name.c_str(), account.gid, groups.data(), &n) < 0)
            return kGenFailure;
    }
    // Cuts off the unused zeros. With 3 groups, 61 of them would remain and count as membership of
    // group 0.
    groups.resize(size_t(n));
    return folder_can_search(fd, account.uid, groups, can);
}

std::string SambaBackend::computer_name() {
    // The space belongs to the parameter's name; no shell splits the argument.
    std::vector<std::string> testparm = {"testparm", "-s", "--parameter-name=netbios name"};
    if (!smb_conf_.empty())
        testparm.push_back(smb_conf_);
    CommandResult r = run_command(testparm);
    if (r.ok()) {
        // An empty answer is treated like a failed command and leads to the fallback, where
        // "kvhost.lan" becomes "KVHOST". The cut at 15 characters is the length limit of NetBIOS
        // names.
        std::string name = parse_testparm_parameter(r.out);
        if (!name.empty())
            return name;
    }
    // Samba's own default: the host name's first label, in capitals.
    return kv::ascii_upper(host_name().substr(0, host_name().find('.')).substr(0, 15));
}

std::vector<std::string> SambaBackend::local_names() {
    std::vector<std::string> names;
    if (std::string h = host_name(); !h.empty())
        names.push_back(h);
    ifaddrs* list = nullptr;
    // If the interfaces cannot be listed, the host name alone is returned.
    if (::getifaddrs(&list) != 0)
        return names;
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        // An interface without an address has a null pointer here.
        if (!i->ifa_addr)
            continue;
        char text[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(i->ifa_addr);
            ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(i->ifa_addr);
            ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        } else {
            // Other families, such as link-layer entries, have no IP address to report.
            continue;
        }
        if (text[0])
            names.emplace_back(text);
    }
    ::freeifaddrs(list);
    return names;
}

std::string SambaBackend::first_ipv4() {
    const std::string host = host_name();
    if (host.empty())
        return "";
    addrinfo hints = {};
    // Asking for IPv4 only is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found)
        return "";
    // The address is written into a local buffer because found is released before the return.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr, text,
                sizeof text);
    ::freeaddrinfo(found);
    return text;
}

} // namespace kv::netshare
