// The folder-sharing server against the real thing: Samba's smbd on
// 127.0.0.1:1445 with a private configuration, in a private mount and
// process namespace over a copy of /etc, checked with Samba's own tools,
// getent and getfacl.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/com/bstr.h"
#include "platform/netshare/samba_backend.h"
#include "sharing/easy_setting.h"
#include "sharing/local_server.h"
#include "tests/support/background_process.h"
#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/throwaway_samba.h"
#include "tests/support/throwaway_samba_setting.h"

namespace brantholm::test {
namespace {

using kv::com::Bstr;
using kv::test::run_tool;

constexpr char kUser[] = "ZT_ab12CD34";
constexpr char kPassword[] = "Pw4scanner0AbC";
constexpr char kShare[] = "SCAN_AB12CD34$";
// Ends up in the comment field of the passwd entry, where fields are parted by colons; the test
// looks for it between two of them.
constexpr char kComment[] = "Account for the scanner to save the scanned images to PC";
constexpr char kRemark[] = "Sharing for the scanner to save the scanned images to PC";

// Collects failures in the namespace's child, where gtest cannot assert.
struct Checks {
    // One line or more for each failed check; WithSamba returns the text to the parent, where
    // empty means that all went well.
    std::ostringstream failures;
    // Records and goes on. A caller that cannot continue, say after a null from getpwnam, has to
    // return by itself.
    void expect(bool ok, const std::string& what) {
        if (!ok)
            failures << what << "\n";
    }
    // A plain substring search, so the parts passed in carry their own delimiters, such as a
    // leading colon or newline, where a looser match would be wrong.
    void contains(const std::string& text, const std::string& part, const std::string& what) {
        expect(text.find(part) != std::string::npos, what + ": no \"" + part + "\" in:\n" + text);
    }
    void lacks(const std::string& text, const std::string& part, const std::string& what) {
        expect(text.find(part) == std::string::npos, what + ": \"" + part + "\" in:\n" + text);
    }
};

// Lets the tests call the COM object with UTF-8 strings. The pointer is borrowed, without a
// reference of its own, so a Server must not be used once WithSamba has released the object.
class Server {
public:
    explicit Server(IEasySetting* object) : object_(object) {}
    short SetKyoyu(const std::string& path, const std::string& name, const std::string& user) {
        auto p = Bstr::from_utf8(path), n = Bstr::from_utf8(name), u = Bstr::from_utf8(user),
             pw = Bstr::from_utf8(kPassword), r = Bstr::from_utf8(kRemark);
        // The HRESULT is dropped and the code alone returned. It starts at -1, which no check
        // expects, so a call that never sets it fails the check.
        short code = -1;
        object_->SetKyoyu(p.get(), n.get(), u.get(), pw.get(), r.get(), &code);
        return code;
    }
    short ClearKyoyu(const std::string& server, const std::string& name, const std::string& user) {
        auto s = Bstr::from_utf8(server), n = Bstr::from_utf8(name), u = Bstr::from_utf8(user);
        short code = -1;
        object_->ClearKyoyu(s.get(), n.get(), u.get(), &code);
        return code;
    }
    // Returned as it is, since a refusal is S_FALSE, which counts as success to SUCCEEDED; the
    // tests therefore compare with S_OK or S_FALSE exactly.
    HRESULT CreateUser(const std::string& user, const std::string& pw, const std::string& c) {
        auto u = Bstr::from_utf8(user), p = Bstr::from_utf8(pw), cm = Bstr::from_utf8(c);
        return object_->CreateUser(u.get(), p.get(), cm.get());
    }
    HRESULT DeleteUser(const std::string& user) {
        auto u = Bstr::from_utf8(user);
        return object_->DeleteUser(u.get());
    }

private:
    IEasySetting* object_;
};

class SambaPeer : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp keeps the test body from running, so nothing is attempted on the real
        // accounts without a namespace.
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root (private namespaces, accounts, smbd)";
        REQUIRE_TOOLS("smbd", "smbclient", "net", "pdbedit", "smbpasswd", "testparm", "getfacl",
                      "setfacl", "useradd", "getent");
    }
};

// Everything below runs in the namespace, with a Samba configuration of its
// own; with serve, smbd listens on 127.0.0.1:1445 of the namespace's own loopback.
std::string WithSamba(bool serve,
                      const std::function<void(Checks&, Server&, const std::string& base,
                                               const std::string& conf, uid_t caller)>& body) {
    // Made before the namespace is entered, so the folder outlives everything that runs inside it.
    kv::test::TempDir temp("kvsamba");
    return kv::test::run_in_private_namespace([&]() -> std::string {
        const std::string base = temp.path();
        const std::string conf = base + "/smb.conf";
        // Filled by PrepareThrowawaySamba along with caller, the uid that the tests make owner of
        // the shared folders. The preparation comes first, because smbd and the object both work
        // on what it sets up.
        kv::test::ScopedEnv env;
        uid_t caller = 0;
        if (std::string e = kv::test::PrepareThrowawaySamba(base, env, caller); !e.empty())
            return e;
        if (std::string e = kv::test::NameThrowawaySmbConf(conf); !e.empty())
            return e;

        // Stays empty without serve. Declared after env, it is destroyed before it, so smbd's
        // holder goes while the environment is still in place.
        std::optional<kv::test::BackgroundProcess> smbd;
        if (serve) {
            if (std::string e = kv::test::StartThrowawaySmbd(base, smbd); !e.empty())
                return e;
        }

        // Created straight from the class linked into the test, so no registration or key store
        // takes part here.
        IEasySetting* object = nullptr;
        if (kv::com::FAILED(CEasySetting::CreateInstance(nullptr, nullptr, IID_IEasySetting,
                                                         reinterpret_cast<void**>(&object))))
            return "no object";
        Server server(object);
        Checks checks;
        // Server and object live just for this call: the reference is given up right after it, and
        // the failures are read last.
        body(checks, server, base, conf, caller);
        object->Release();
        return checks.failures.str();
    });
}

// Creates the folder with any missing parents, but gives only the last one to the owner, whose uid
// serves as group id too. The mode is set by chmod, which the umask does not affect. On failure
// the path comes back empty, and the checks that use it fail.
std::string Folder(const std::string& path, uid_t owner, mode_t mode = 0755) {
    std::filesystem::create_directories(path);
    if (::chown(path.c_str(), owner, owner) != 0 || ::chmod(path.c_str(), mode) != 0)
        return "";
    return path;
}

// Runs one smbclient command as the scan user. The exit code is put in front of the output, so a
// single text can be searched for "exit 0" or for an NT_STATUS name, whichever stream it was
// printed on. A relative name in the command, like f in "put f s.txt", is looked up in cwd.
std::string Smbclient(const std::string& share, const std::string& password,
                      const std::string& command, const std::string& conf, const std::string& cwd) {
    kv::test::ToolOptions options;
    options.cwd = cwd;
    auto r = run_tool({"smbclient", "//127.0.0.1/" + share, "-p", "1445", "-s", conf, "-U",
                       std::string(kUser) + "%" + password, "-c", command},
                      options);
    return "exit " + std::to_string(r.exit_code) + "\n" + r.out + r.err;
}

TEST_F(SambaPeer, ScanUserAndShareWorkForSmbclientAndGoAgain) {
    const std::string failures = WithSamba(true, [](Checks& c, Server& s, const std::string& base,
                                                    const std::string& conf, uid_t caller) {
        c.expect(s.CreateUser(kUser, kPassword, kComment) == kv::com::S_OK, "CreateUser");
        // The entry has the form name:x:uid:gid:comment:home:shell, so the colons in the two
        // checks tie the text to the start of a field.
        const std::string entry = run_tool({"getent", "passwd", kUser}).out;
        c.contains(entry, ":/usr/sbin/nologin", "login shell");
        c.contains(entry, std::string(":") + kComment + ":", "comment");
        const std::string shadow = run_tool({"getent", "shadow", kUser}).out;
        // A password field that starts with "!" matches no password, so the account cannot log in
        // with a Unix one; kPassword is for SMB alone.
        c.contains(shadow, std::string(kUser) + ":!", "no Unix password");
        // In Samba's account flags U is a normal user and X a password that does not expire.
        c.contains(run_tool({"pdbedit", "-s", conf, "-v", "-u", kUser}).out, "[UX", "flags");
        const passwd* pw = ::getpwnam(kUser);
        c.expect(pw != nullptr, "scan user exists");
        if (!pw)
            return;
        // Copied to a string at once, because getpwnam returns a buffer that its next call may
        // overwrite.
        const std::string uid = std::to_string(pw->pw_uid);

        const std::string open = Folder(base + "/open", caller);
        // The local file that the put commands below send; they run with base as their working
        // folder.
        kv::test::write_text(base + "/f", "scanned page\n");
        kv::netshare::SambaBackend samba(conf);
        c.expect(GetLocalComputerName(samba) == u"KVPEERTEST", "the SMB name");
        // The name must match in either case, the loopback address must count as local, and a
        // foreign name must not.
        c.expect(IsLocalServer(samba, u"kvpeertest") && IsLocalServer(samba, u"127.0.0.1") &&
                     !IsLocalServer(samba, u"elsewhere.invalid"),
                 "this computer's names");
        c.expect(s.SetKyoyu(open, kShare, kUser) == 0, "SetKyoyu");
        const std::string info = run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out;
        c.contains(info, "path=" + open, "usershare path");
        c.contains(info, std::string("comment=") + kRemark, "usershare comment");
        // Samba writes a Unix user as S-1-22-1- and the uid, so uid 1001 with full control reads
        // S-1-22-1-1001:F. Nobody else's entry comes before it in the list.
        c.contains(info, "usershare_acl=S-1-22-1-" + uid + ":F", "usershare acl");
        c.contains(info, "guest_ok=n", "usershare guests");
        const std::string acl = run_tool({"getfacl", "-p", open}).out;
        c.contains(acl, std::string("user:") + kUser + ":rwx", "access entry");
        // The default entry is what files and folders created later inherit.
        c.contains(acl, std::string("default:user:") + kUser + ":rwx", "default entry");
        // The mask limits what a named user's entry really grants, so rwx for the user is worth
        // nothing without it. The leading newline keeps "default:mask::rwx" from matching.
        c.contains(acl, "\nmask::rwx", "mask");

        std::string put = Smbclient(kShare, kPassword, "put f s.txt", conf, base);
        c.contains(put, "exit 0", "put");
        c.expect(std::filesystem::exists(open + "/s.txt"), "s.txt written:\n" + put);
        c.contains(Smbclient(kShare, "wrong", "ls", conf, base), "NT_STATUS_LOGON_FAILURE",
                   "wrong password");

        // The same name again in another case: for the same folder nothing
        // changes; for another folder it is refused and the share stays
        // (a bare `net usershare add` would have replaced it).
        const std::string other = Folder(base + "/other", caller);
        c.expect(s.SetKyoyu(open, "scan_ab12cd34$", kUser) == 0, "same name, same folder");
        c.expect(s.SetKyoyu(other, "scan_ab12cd34$", kUser) == 4, "same name, other folder");
        // The whole listing is compared with the one taken before, so a changed path, comment or
        // access list would show too.
        c.expect(run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out == info,
                 "usershare changed");

        // Under the caller's 0700 home the scan user needs to pass through.
        const std::string home_scans = Folder(base + "/home/scans", caller);
        // Folder gives just scans to the caller and leaves the mode of home alone, so home still
        // bars the scan user.
        c.expect(s.SetKyoyu(home_scans, "SCAN_HOME0001$", kUser) == 0, "SetKyoyu in home");
        // Execute alone lets the scan user reach a folder whose name is known, without listing the
        // home.
        c.contains(run_tool({"getfacl", "-p", base + "/home"}).out,
                   std::string("user:") + kUser + ":--x", "pass-through entry");
        put = Smbclient("SCAN_HOME0001$", kPassword, "put f h.txt", conf, base);
        c.expect(std::filesystem::exists(home_scans + "/h.txt"), "h.txt written:\n" + put);
        // Taking the entry away and failing the same upload shows that this entry opened the way,
        // not some other right.
        run_tool({"setfacl", "-x", std::string("u:") + kUser, base + "/home"});
        c.contains(Smbclient("SCAN_HOME0001$", kPassword, "put f h2.txt", conf, base),
                   "NT_STATUS_ACCESS_DENIED", "without the pass-through entry");

        // The address names this computer, so the share is really removed; for a foreign server
        // the call would have nothing to do.
        c.expect(s.ClearKyoyu("127.0.0.1", kShare, kUser) == 0, "ClearKyoyu");
        c.contains(Smbclient(kShare, kPassword, "ls", conf, base), "NT_STATUS_BAD_NETWORK_NAME",
                   "share gone");
        // "user:" and the name is also part of a "default:user:" line, so one search covers both
        // kinds of entry.
        c.lacks(run_tool({"getfacl", "-p", open}).out, std::string("user:") + kUser,
                "entries gone");

        c.expect(s.DeleteUser(kUser) == kv::com::S_OK, "DeleteUser");
        // getent exits with an error for a name it does not find.
        c.expect(!run_tool({"getent", "passwd", kUser}).ok(), "account gone");
        c.lacks(run_tool({"pdbedit", "-s", conf, "-L"}).out, kUser, "SMB account gone");
    });
    EXPECT_EQ(failures, "");
}

// Two local users: the caller A and another user B. B's DeleteUser of A's
// scan account changes nothing; Samba's own section names are refused with
// nothing written; an entry another share of the account needs outlives a
// ClearKyoyu, and once the account is deleted no entry of its uid is left
// on A's folders.
TEST_F(SambaPeer, AccountsAndTheirEntriesStayTheirCreatorsAndGoWithThem) {
    const std::string failures = WithSamba(true, [](Checks& c, Server& s, const std::string& base,
                                                    const std::string& conf, uid_t caller) {
        c.expect(s.CreateUser(kUser, kPassword, kComment) == kv::com::S_OK, "CreateUser");
        const passwd* pw = ::getpwnam(kUser);
        c.expect(pw != nullptr, "scan user exists");
        if (!pw)
            return;
        const std::string uid = std::to_string(pw->pw_uid);
        std::string first;
        // Returning the void result of expect records the reason and leaves the body in one
        // statement.
        if (std::string e = kv::test::MakeThrowawayScanFolder(base, caller, first); !e.empty())
            return c.expect(false, e);
        // Lies below A's home like the folders of the test before, so its share depends on the
        // pass-through entry there.
        const std::string second = Folder(base + "/home/more", caller);
        const std::string home = base + "/home";
        c.expect(s.SetKyoyu(first, "SCAN_ONE00001$", kUser) == 0, "first share");
        c.expect(s.SetKyoyu(second, "SCAN_TWO00002$", kUser) == 0, "second share");
        auto shares = [&] {
            return run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out;
        };
        // The folders' lists (files the scan user wrote are its own, with
        // the entry they inherited).
        auto rights = [&] { return run_tool({"getfacl", "-pn", home, first, second}).out; };
        const std::string home_pass = "user:" + uid + ":--x";
        c.contains(rights(), home_pass, "the way through A's home");

        // B, another local user, calls DeleteUser of A's account.
        c.expect(run_tool({"useradd", "--no-create-home", "kvother"}).ok(), "useradd kvother");
        // This call may overwrite the entry pw points to; the scan user's uid is used from its
        // string from here on.
        const passwd* other = ::getpwnam("kvother");
        c.expect(other != nullptr, "kvother exists");
        if (!other)
            return;
        // Taken after kvother was added and just before its call, so any difference later is that
        // call's doing.
        const std::string shares_before = shares(), rights_before = rights();
        {
            // PKEXEC_UID, which pkexec sets to the uid of the user who ran it, makes B the caller.
            // The block ends the change, so the calls after it are A's again.
            kv::test::ScopedEnv as_other;
            as_other.set("PKEXEC_UID", std::to_string(other->pw_uid));
            c.expect(s.DeleteUser(kUser) == kv::com::S_FALSE, "B's DeleteUser of A's account");
        }
        // S_FALSE is not enough: the account, its SMB entry, the shares, the rights and a real
        // upload must each be as before.
        c.expect(run_tool({"getent", "passwd", kUser}).ok(), "A's account after B's DeleteUser");
        c.contains(run_tool({"pdbedit", "-s", conf, "-L"}).out, kUser, "A's SMB account");
        c.expect(shares() == shares_before, "shares changed by B:\n" + shares());
        c.expect(rights() == rights_before, "rights changed by B:\n" + rights());
        c.contains(Smbclient("SCAN_ONE00001$", kPassword, "put f b.txt", conf, base), "exit 0",
                   "A's share after B's DeleteUser");

        // Samba's own sections, in any case.
        const std::string open = Folder(base + "/open", caller);
        // Taken before the refused calls, because a refusal must come before any entry for the
        // scan user is written to the folder.
        const std::string open_before = run_tool({"getfacl", "-pn", open}).out;
        for (const char* reserved : {"IPC$", "ipc$", "homes", "Printers", "print$", "GLOBAL"})
            c.expect(s.SetKyoyu(open, reserved, kUser) == 4, std::string("share name ") + reserved);
        c.expect(shares() == shares_before, "a reserved name was shared:\n" + shares());
        c.expect(run_tool({"getfacl", "-pn", open}).out == open_before, "rights on open changed");

        // The first share goes: the way through the home stays for the second.
        c.expect(s.ClearKyoyu("127.0.0.1", "SCAN_ONE00001$", kUser) == 0, "ClearKyoyu");
        // Both shares lead through the home by the same entry, so it may go only with the last
        // share that needs it.
        c.contains(rights(), home_pass, "the second share's way through the home");
        // The closing colon ends the number: without it, uid 100 would also be found in an entry
        // for 1001.
        c.lacks(run_tool({"getfacl", "-pn", first}).out, "user:" + uid + ":", "first folder");
        c.contains(Smbclient("SCAN_TWO00002$", kPassword, "put f two.txt", conf, base), "exit 0",
                   "the second share after the first went");

        // The account goes: nothing of its uid stays on A's folders.
        c.expect(s.DeleteUser(kUser) == kv::com::S_OK, "A's DeleteUser");
        c.expect(!run_tool({"getent", "passwd", kUser}).ok(), "account gone");
        // The system may give a freed uid to the next account, which would then inherit any entry
        // left on these folders.
        c.lacks(rights(), "user:" + uid + ":", "entries of the freed uid");
    });
    EXPECT_EQ(failures, "");
}

// Runs without smbd, as no check here connects to a share: the share list, the rights and the
// accounts are read with tools that work on files.
TEST_F(SambaPeer, RefusalsLeaveSharesRightsAndAccountsAlone) {
    const std::string failures = WithSamba(false, [](Checks& c, Server& s, const std::string& base,
                                                     const std::string& conf, uid_t caller) {
        c.expect(s.CreateUser(kUser, kPassword, kComment) == kv::com::S_OK, "CreateUser");
        const std::string open = Folder(base + "/open", caller);
        // Owned by neither the caller nor the scan user.
        const std::string foreign = Folder(base + "/foreign", 4242);
        ::symlink(open.c_str(), (base + "/link").c_str());
        // Everything a refused call might touch, as one text: shares, rights of the folders and
        // all below them, and both account files. First taken after CreateUser, so kUser belongs
        // to the expected state.
        auto snapshot = [&] {
            return run_tool({"net", "-s", conf, "usershare", "info", "--long"}).out +
                   run_tool({"getfacl", "-pR", base + "/open", base + "/foreign", "/etc/samba"})
                       .out +
                   kv::test::read_text("/etc/passwd") + kv::test::read_text("/etc/shadow");
        };
        const std::string before = snapshot();
        // One call that must be refused. In these rows code 5 is for the folder, 4 for the share
        // name and 3 for the user; as_root repeats a call with root as the caller, who gets no
        // exception for system folders.
        struct Refusal {
            const char* what;
            std::string path, name, user;
            short code;
            bool as_root;
        } refusals[] = {
            {"symlinked folder", base + "/link", kShare, kUser, 5, false},
            {"foreign folder", foreign, kShare, kUser, 5, false},
            {"system folder", "/etc/samba", kShare, kUser, 5, false},
            {"system folder for root", "/etc/samba", kShare, kUser, 5, true},
            {"name -x", open, "-x", kUser, 4, false},
            {"name a%b", open, "a%b", kUser, 4, false},
            {"name of 81 characters", open, std::string(81, 'A'), kUser, 4, false},
            {"name with a newline", open, "SCAN\n[global]", kUser, 4, false},
            {"user root", open, kShare, "root", 3, false},
            {"system account", open, kShare, "daemon", 3, false},
        };
        for (const Refusal& r : refusals) {
            // Made anew in each round, so the root caller of one row does not carry over to the
            // next.
            kv::test::ScopedEnv as_root;
            if (r.as_root)
                as_root.set("PKEXEC_UID", "0");
            // Only one of the three inputs is bad in each row, so the code shows which check
            // refused it. The name with a newline, if written out as given, would start a [global]
            // section of its own.
            c.expect(s.SetKyoyu(r.path, r.name, r.user) == r.code, r.what);
        }
        c.expect(s.CreateUser("root", "x", "") == kv::com::S_FALSE, "CreateUser root");
        c.expect(s.DeleteUser("daemon") == kv::com::S_FALSE, "DeleteUser daemon");
        c.expect(s.DeleteUser("kvcaller") == kv::com::S_FALSE, "DeleteUser the caller");
        // A step after useradd that fails takes the account away again:
        // here smbpasswd cannot reach its account database.
        const std::string broken = base + "/broken.conf";
        // No folder named missing is created under base, so neither path can be opened.
        kv::test::write_text(broken, "[global]\nprivate dir = " + base +
                                         "/missing/private\npassdb backend = tdbsam:" + base +
                                         "/missing/passdb.tdb\n");
        // A backend of its own on the broken configuration; the server s keeps the working one.
        kv::netshare::SambaBackend samba(broken);
        c.expect(samba.add_user("ZT_fail0001", kPassword, kComment) != 0, "add_user failing");
        // A name used nowhere else, so an entry found here can only come from the failed add_user.
        c.expect(!run_tool({"getent", "passwd", "ZT_fail0001"}).ok(), "account left behind");
        // Compared as exact text, so adding and removing the failed account must leave passwd and
        // shadow as they were.
        c.expect(snapshot() == before, "something changed:\n" + snapshot());
        // Comes after the comparison, since deleting the account changes the files in the
        // snapshot.
        s.DeleteUser(kUser);
    });
    EXPECT_EQ(failures, "");
}

} // namespace
} // namespace brantholm::test
