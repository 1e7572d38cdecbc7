// The recording back end behind a real CEasySetting, for a caller (uid 4100,
// "alice") who owns the folders the tests make.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/bstr.h"
#include "platform/netshare/recording_backend.h"
#include "sharing/easy_setting.h"
#include "sharing/own_accounts.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace brantholm::test {

// Differs from bob's 4200 and the scan account's 995, so a uid in a right or an owner shows at
// once whom it belongs to.
inline constexpr uid_t kCaller = 4100;

// A test talks to the server through the helpers, then reads shares, rights and log straight from
// the back end. SetUp leaves an ordinary user (bob), system accounts (root, daemon) and one
// account recorded as made for the caller (ZT_own1).
class RecordingFixture : public ::testing::Test {
public:
    void SetUp() override {
        // Must come before RecordOwnAccount, so that the record lands in the temporary store and
        // not in the machine's.
        env.set("KV_REGISTRY_DIR", registry.path());
        // The server takes its caller from this variable. Tests change it after the object exists
        // to act as someone else.
        env.set("PKEXEC_UID", std::to_string(kCaller));
        // The scan user must pass through the test's own folder.
        ::chmod(root.path().c_str(), 0711);
        backend.add_account("root", 0);
        backend.add_account("daemon", 1);
        backend.add_account("alice", kCaller);
        backend.add_account("bob", 4200);
        backend.add_account("ZT_own1", 995);
        ASSERT_TRUE(RecordOwnAccount("ZT_own1", 995, kCaller));
        ASSERT_TRUE(kv::com::SUCCEEDED(CEasySetting::CreateInstance(
            nullptr, &backend, IID_IEasySetting, reinterpret_cast<void**>(&object))));
        folder = MakeFolder("scans");
    }
    void TearDown() override {
        // The pointer is still null when an assertion ended SetUp early.
        if (object)
            object->Release();
    }

    // A folder of the caller's in the test folder.
    std::string MakeFolder(const std::string& name, uid_t owner = kCaller, mode_t mode = 0755) {
        // The name may hold slashes, but only its last folder gets the owner and mode; missing
        // parents stay with the test's own user. A closed parent therefore has to be made by a
        // call of its own first.
        const std::string p = root.file(name);
        std::filesystem::create_directories(p);
        EXPECT_EQ(::chown(p.c_str(), owner, owner), 0);
        EXPECT_EQ(::chmod(p.c_str(), mode), 0);
        return p;
    }

    short SetKyoyu(const std::string& path, const std::string& name, const std::string& user,
                   HRESULT* hr_out = nullptr) {
        auto p = kv::com::Bstr::from_utf8(path), n = kv::com::Bstr::from_utf8(name),
             u = kv::com::Bstr::from_utf8(user), pw = kv::com::Bstr::from_utf8("pw"),
             r = kv::com::Bstr::from_utf8("Sharing for the scanner");
        // Starts at a value no test expects, so a method that leaves the code unwritten is
        // noticed.
        short code = -1;
        const HRESULT hr = object->SetKyoyu(p.get(), n.get(), u.get(), pw.get(), r.get(), &code);
        // Each call also checks the pairing: S_OK goes with code 0, S_FALSE with any other code.
        EXPECT_EQ(hr, code == 0 ? kv::com::S_OK : kv::com::S_FALSE);
        if (hr_out)
            *hr_out = hr;
        return code;
    }

    short ClearKyoyu(const std::string& server, const std::string& name, const std::string& user) {
        auto s = kv::com::Bstr::from_utf8(server), n = kv::com::Bstr::from_utf8(name),
             u = kv::com::Bstr::from_utf8(user);
        short code = -1;
        const HRESULT hr = object->ClearKyoyu(s.get(), n.get(), u.get(), &code);
        EXPECT_EQ(hr, code == 0 ? kv::com::S_OK : kv::com::S_FALSE);
        return code;
    }

    HRESULT DeleteUser(const std::string& user) {
        auto u = kv::com::Bstr::from_utf8(user);
        return object->DeleteUser(u.get());
    }

    // Looks at the entries the back end holds, not at the mode on disk; a path without entries
    // gives false.
    bool HasFull(const std::string& path, uid_t uid) const {
        const auto* r = backend.rights_of(path);
        return r && r->full.count(uid);
    }
    // Separate from HasFull: a folder with the full right alone answers false here.
    bool HasSearch(const std::string& path, uid_t uid) const {
        const auto* r = backend.rights_of(path);
        return r && r->search.count(uid);
    }

    kv::test::TempDir registry{"kvreg"};
    kv::test::TempDir root{"kvshare"};
    // Declared after the temporary folders and so destroyed before them.
    kv::test::ScopedEnv env;
    kv::netshare::RecordingBackend backend;
    IEasySetting* object = nullptr;
    std::string folder;
};

} // namespace brantholm::test
