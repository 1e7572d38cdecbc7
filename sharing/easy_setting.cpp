#include "sharing/easy_setting.h"

#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/utf16.h"
#include "platform/netshare/samba_backend.h"
#include "sharing/brantholm_module.h"
#include "sharing/caller.h"
#include "sharing/folder_guard.h"
#include "sharing/granted_entries.h"
#include "sharing/local_server.h"
#include "sharing/own_accounts.h"
#include "sharing/share_rules.h"

namespace brantholm {

using kv::com::bstr_view;
using kv::com::E_POINTER;
using kv::com::S_FALSE;
using kv::com::S_OK;
using kv::netshare::Account;
using kv::netshare::Backend;
using kv::netshare::kAccessDenied;
using kv::netshare::kSuccess;

namespace {

std::string utf8(BSTR text) {
    return kv::utf16_to_utf8(bstr_view(text));
}

// An account the server may give rights to or take them from: never root,
// and a system account only when this server made it.
bool UsableAccount(const Account& a) {
    return a.uid != 0 && (IsRegularUid(a.uid) || IsOwnAccount(a.name, a.uid));
}

// The folder as the caller may have it changed: its own, not the system's.
bool OpenCallersFolder(const std::string& path, uid_t caller, OpenedFolder& folder) {
    return folder.open(path) && folder.owner() == caller && !IsSystemFolder(folder.path());
}

std::string canonical(const std::string& path) {
    char real[PATH_MAX];
    return ::realpath(path.c_str(), real) ? std::string(real) : std::string();
}

// Takes uid's entries off a folder this server gave them on, found again by
// its path without following links: true when nothing of uid's is left
// there, also when the folder is gone or its path now leads elsewhere.
bool TakeOff(Backend& b, const GrantedFolder& recorded, uid_t uid) {
    OpenedFolder folder;
    if (!folder.open(recorded.path))
        return errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
    GrantedFolder now;
    if (!DescribeFolder(folder.fd(), recorded.path, now))
        return false;
    if (!now.same_folder(recorded))
        return true;
    bool has = false;
    if (b.has_user_entry(folder.fd(), uid, has) != kSuccess)
        return false;
    return !has || b.remove_user_entry(folder.fd(), uid) == kSuccess;
}

void AddFolder(GrantedFolders& folders, const GrantedFolder& f) {
    for (const GrantedFolder& have : folders)
        if (have.same_folder(f))
            return;
    folders.push_back(f);
}

} // namespace

HRESULT CEasySetting::CreateInstance(IUnknown* outer, Backend* backend, REFIID riid,
                                     void** object) {
    return create<CEasySetting>(outer, riid, object, backend);
}

HRESULT CEasySetting::GetTypeInfoCount(UINT* count) {
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CEasySetting::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info)
        *info = nullptr;
    return kv::com::hresult(0x8002000Bu); // DISP_E_BADINDEX
}

HRESULT CEasySetting::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
    return EasySettingIdsOfNames(names, count, ids);
}

HRESULT CEasySetting::Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params,
                             VARIANT* result, EXCEPINFO*, UINT* arg_err) {
    return EasySettingInvoke(this, id, flags, params, result, arg_err);
}

template <class F> auto CEasySetting::WithBackend(F&& f) {
    if (backend_)
        return f(*backend_);
    kv::netshare::SambaBackend samba = kv::netshare::SambaBackend::from_settings();
    return f(samba);
}

HRESULT CEasySetting::CreateUser(BSTR bstrUser, BSTR bstrPasswd, BSTR bstrComment) {
    try {
        return WithBackend(
                   [&](Backend& b) { return DoCreateUser(b, bstrUser, bstrPasswd, bstrComment); })
                   ? S_OK
                   : S_FALSE;
    } catch (...) {
        return S_FALSE;
    }
}

HRESULT CEasySetting::DeleteUser(BSTR bstrUser) {
    try {
        return WithBackend([&](Backend& b) { return DoDeleteUser(b, bstrUser); }) ? S_OK : S_FALSE;
    } catch (...) {
        return S_FALSE;
    }
}

HRESULT CEasySetting::SetKyoyu(BSTR bstrKyoyuPath, BSTR bstrKyoyuName, BSTR bstrUser, BSTR,
                               BSTR bstrRemark, short* pwErrorCode) {
    if (!pwErrorCode)
        return E_POINTER;
    *pwErrorCode = EASYSETTING_OK;
    try {
        *pwErrorCode = WithBackend([&](Backend& b) {
            return DoSetKyoyu(b, bstrKyoyuPath, bstrKyoyuName, bstrUser, bstrRemark);
        });
    } catch (...) {
        *pwErrorCode = EASYSETTING_ERR_SHARE_ADD;
    }
    return *pwErrorCode == EASYSETTING_OK ? S_OK : S_FALSE;
}

HRESULT CEasySetting::ClearKyoyu(BSTR bstrServer, BSTR bstrKyoyuName, BSTR bstrUser,
                                 short* pwErrorCode) {
    if (!pwErrorCode)
        return E_POINTER;
    *pwErrorCode = EASYSETTING_OK;
    try {
        *pwErrorCode = WithBackend(
            [&](Backend& b) { return DoClearKyoyu(b, bstrServer, bstrKyoyuName, bstrUser); });
    } catch (...) {
        *pwErrorCode = EASYSETTING_ERR_SHARE_DEL;
    }
    return *pwErrorCode == EASYSETTING_OK ? S_OK : S_FALSE;
}

bool CEasySetting::DoCreateUser(Backend& b, BSTR user, BSTR password, BSTR comment) {
    const auto caller = CallerUid();
    if (!caller || !IsValidUserName(bstr_view(user)) || !IsValidPassword(bstr_view(password)) ||
        !IsValidComment(bstr_view(comment)))
        return false;
    const std::string name = utf8(user);
    // An account that exists already is never taken over.
    if (b.find_user(name))
        return false;
    if (b.add_user(name, utf8(password), utf8(comment)) != kSuccess)
        return false;
    auto made = b.find_user(name);
    if (!made || !RecordOwnAccount(name, made->uid, *caller)) {
        b.delete_user(name);
        return false;
    }
    return true;
}

bool CEasySetting::DoDeleteUser(Backend& b, BSTR user) {
    const auto caller = CallerUid();
    if (!caller || !IsValidUserName(bstr_view(user)))
        return false;
    const std::string name = utf8(user);
    auto account = b.find_user(name);
    // Only the caller the account was made for may delete it: anyone else
    // would leave that caller's shares pointing at no one.
    if (!account || account->uid == 0 || !IsOwnAccountOf(name, account->uid, *caller))
        return false;
    GrantedEntries entries;
    if (!ReadGrantedEntries(account->uid, entries))
        return false;
    if (b.delete_user(name) != kSuccess)
        return false;
    ForgetOwnAccount(name);
    // The next system account may get the freed uid: no entry this server
    // gave it stays. What cannot be taken off stays recorded.
    GrantedFolders done;
    bool all = true;
    for (const auto& [share, folders] : entries) {
        GrantedFolders kept;
        for (const GrantedFolder& f : folders) {
            bool taken = false;
            for (const GrantedFolder& d : done)
                taken = taken || d.same_folder(f);
            if (taken)
                continue;
            if (TakeOff(b, f, account->uid))
                done.push_back(f);
            else
                kept.push_back(f);
        }
        all = WriteGrantedEntries(account->uid, share, kept) && kept.empty() && all;
    }
    return all;
}

short CEasySetting::DoSetKyoyu(Backend& b, BSTR bstrPath, BSTR bstrName, BSTR bstrUser,
                               BSTR bstrRemark) {
    const auto caller = CallerUid();
    if (!caller)
        return EASYSETTING_ERR_FOLDER_ACL;
    if (!IsValidUserName(bstr_view(bstrUser)))
        return EASYSETTING_ERR_NO_ACCOUNT;
    if (!IsValidShareName(bstr_view(bstrName)) || !IsValidRemark(bstr_view(bstrRemark)))
        return EASYSETTING_ERR_SHARE_ADD;
    OpenedFolder folder;
    if (!IsValidRemark(bstr_view(bstrPath)) || !OpenCallersFolder(utf8(bstrPath), *caller, folder))
        return EASYSETTING_ERR_FOLDER_ACL;
    const std::string name = utf8(bstrName);
    const std::u16string folded = FoldName(bstr_view(bstrName));

    std::vector<kv::netshare::Share> shares;
    const int32_t listed = b.list_shares(shares);
    if (listed == kAccessDenied)
        return EASYSETTING_ERR_ENUM_DENIED;
    if (listed == kSuccess) {
        for (const kv::netshare::Share& s : shares) {
            if (FoldName(kv::utf8_to_utf16(s.name)) != folded)
                continue;
            // The same folder shared already is what was asked for; a share
            // of that name for another folder would send scans elsewhere.
            return canonical(s.path) == folder.path() ? EASYSETTING_OK : EASYSETTING_ERR_SHARE_ADD;
        }
    }

    const auto account = b.find_user(utf8(bstrUser));
    if (!account || !UsableAccount(*account))
        return EASYSETTING_ERR_NO_ACCOUNT;

    // The entries given for the account's other shares, and what this share
    // needs of them and of its own, so that each goes with the last share
    // that needs it. A record of this name that stays from before (its share
    // went without a user named) is kept on: its entries may still be there.
    GrantedEntries entries;
    GrantedFolder here;
    if (!ReadGrantedEntries(account->uid, entries) ||
        !DescribeFolder(folder.fd(), folder.path(), here))
        return EASYSETTING_ERR_FOLDER_ACL;
    GrantedFolders needs = FoldersOf(entries, name);

    // The user must be able to reach the folder: folders of the caller's on
    // the way that refuse it get a pass-through entry; anyone else's refusal
    // cannot be mended here.
    struct Pass {
        int fd;
        bool had_entry;
        GrantedFolder folder;
    };
    std::vector<Pass> passes;
    const std::vector<int> ancestors = folder.ancestors();
    const std::vector<std::string> ancestor_paths = folder.ancestor_paths();
    for (size_t i = 0; i < ancestors.size(); ++i) {
        const int fd = ancestors[i];
        GrantedFolder on_the_way;
        if (!DescribeFolder(fd, ancestor_paths[i], on_the_way))
            return EASYSETTING_ERR_FOLDER_ACL;
        bool can = false;
        if (b.can_search(fd, *account, can) != kSuccess)
            return EASYSETTING_ERR_FOLDER_ACL;
        if (can) {
            if (NeededByAnother(entries, name, on_the_way))
                AddFolder(needs, on_the_way);
            continue;
        }
        struct stat st;
        if (::fstat(fd, &st) != 0 || st.st_uid != *caller)
            return EASYSETTING_ERR_FOLDER_ACL;
        bool had = false;
        if (b.has_user_entry(fd, account->uid, had) != kSuccess)
            return EASYSETTING_ERR_FOLDER_ACL;
        passes.push_back({fd, had, on_the_way});
    }

    if (b.add_share({name, folder.path(), utf8(bstrRemark)}, account->uid) != kSuccess)
        return EASYSETTING_ERR_SHARE_ADD;

    // Whatever fails now takes the share away again: a share the user cannot
    // write to would look like success on the next try.
    bool granted_folder = false;
    std::vector<int> granted_passes;
    auto undo = [&] {
        for (const Pass& p : passes)
            for (int fd : granted_passes)
                if (fd == p.fd && !p.had_entry)
                    b.remove_user_entry(fd, account->uid);
        if (granted_folder)
            b.remove_user_entry(folder.fd(), account->uid);
        b.delete_share(name);
        return EASYSETTING_ERR_FOLDER_ACL;
    };
    bool has = false;
    if (b.has_user_entry(folder.fd(), account->uid, has) != kSuccess)
        return undo();
    if (!has) {
        if (b.grant_folder(folder.fd(), account->uid) != kSuccess)
            return undo();
        granted_folder = true;
        AddFolder(needs, here);
    } else if (NeededByAnother(entries, name, here)) {
        AddFolder(needs, here);
    }
    for (const Pass& p : passes) {
        if (b.grant_search(p.fd, account->uid) != kSuccess)
            return undo();
        granted_passes.push_back(p.fd);
        // An entry that was there before is not this server's to take off.
        if (!p.had_entry)
            AddFolder(needs, p.folder);
    }
    // Entries nobody could take off again would outlive the account.
    if (!needs.empty() && !WriteGrantedEntries(account->uid, name, needs))
        return undo();
    return EASYSETTING_OK;
}

short CEasySetting::DoClearKyoyu(Backend& b, BSTR bstrServer, BSTR bstrName, BSTR bstrUser) {
    const auto caller = CallerUid();
    if (!caller || !IsValidShareName(bstr_view(bstrName)))
        return EASYSETTING_ERR_SHARE_DEL;
    const std::u16string_view user = bstr_view(bstrUser);
    if (!user.empty() && !IsValidUserName(user))
        return EASYSETTING_ERR_USER_KEPT;
    const std::string name = utf8(bstrName);

    const std::string path = GetLocalSharePath(b, bstr_view(bstrServer), bstr_view(bstrName));
    OpenedFolder folder;
    if (!path.empty()) {
        // Only a share of the caller's own folder is the caller's to remove.
        if (!OpenCallersFolder(path, *caller, folder))
            return EASYSETTING_ERR_SHARE_DEL;
        if (b.delete_share(name) != kSuccess)
            return EASYSETTING_ERR_SHARE_DEL;
    }
    if (user.empty())
        return EASYSETTING_OK;

    const std::u16string folded = FoldName(user);
    if (folded == u"administrator" || folded == u"root")
        return EASYSETTING_ERR_USER_KEPT;
    if (auto me = b.find_uid(*caller); me && FoldName(kv::utf8_to_utf16(me->name)) == folded)
        return EASYSETTING_ERR_USER_KEPT;
    const auto account = b.find_user(utf8(bstrUser));
    if (!account || !UsableAccount(*account))
        return EASYSETTING_ERR_USER_KEPT;
    if (folder.fd() < 0)
        return EASYSETTING_ERR_USER_KEPT;
    GrantedEntries entries;
    GrantedFolder here;
    if (!ReadGrantedEntries(account->uid, entries) ||
        !DescribeFolder(folder.fd(), folder.path(), here))
        return EASYSETTING_ERR_USER_KEPT;
    const GrantedFolders needed = FoldersOf(entries, name);

    // The folder's own entry goes, unless another share of the account
    // still needs it; so do the others this share needed that no other does.
    short code = EASYSETTING_OK;
    GrantedFolders kept;
    if (!NeededByAnother(entries, name, here)) {
        bool has = false;
        if (b.has_user_entry(folder.fd(), account->uid, has) != kSuccess ||
            (has && b.remove_user_entry(folder.fd(), account->uid) != kSuccess)) {
            code = EASYSETTING_ERR_USER_KEPT;
            for (const GrantedFolder& f : needed)
                if (f.same_folder(here))
                    kept.push_back(f);
        }
    }
    for (const GrantedFolder& f : needed) {
        if (f.same_folder(here) || NeededByAnother(entries, name, f))
            continue;
        if (!TakeOff(b, f, account->uid)) {
            kept.push_back(f);
            code = EASYSETTING_ERR_USER_KEPT;
        }
    }
    if (!WriteGrantedEntries(account->uid, name, kept))
        code = EASYSETTING_ERR_USER_KEPT;
    return code;
}

} // namespace brantholm
