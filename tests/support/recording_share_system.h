// A share system for the editor's share tests: accounts and shares kept in
// memory, every call recorded (passwords only in the call records, never in
// a text), results and failures set by the test. The in-process functions
// show the messages the real ones show. Header-only, so only test
// executables that link quillmere_share include it.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/share_system.h"
#include "platform/ui/prompt.h"

namespace kv::test {

class RecordingShareSystem : public CShareSystem {
public:
    struct Call {
        std::string what; // "create user", "share", "unshare"
        bool elevated = false;
        std::u16string folder_or_computer, share, user, password, text;
    };

    // The computer.
    std::set<std::u16string> accounts;
    std::map<std::u16string, std::u16string> shares; // folder -> share name

    // What the next calls answer: failures of the in-process functions, the
    // elevated object's codes, and elevation refused or broken below the interface.
    bool fail_share = false, fail_unshare = false, fail_create_user = false;
    int32_t create_user_result = CEasySetting::kOk;
    uint16_t set_kyoyu_code = 0, clear_kyoyu_code = 0;
    bool refuse_elevation = false;
    bool break_channel = false;

    std::vector<Call> calls;
    int elevated_objects = 0; // how many were made
    // Computer names that are not this computer (every other name is).
    std::set<std::u16string> remote_computers;

    // The calls of one kind, in order.
    std::vector<Call> Calls(const std::string& what) const {
        std::vector<Call> out;
        for (const Call& c : calls)
            if (c.what == what)
                out.push_back(c);
        return out;
    }

    bool AccountExists(const std::u16string& name) override {
        return !name.empty() && accounts.count(name) != 0;
    }
    bool IsLocalServer(const std::u16string& server) override {
        return remote_computers.count(server) == 0;
    }
    std::u16string GetShareNameOfPath(const std::u16string& folder) override {
        for (const auto& [f, s] : shares)
            if (Folded(f) == Folded(folder))
                return s;
        return u"";
    }
    int32_t ShareFolder(const std::u16string& folder, const std::u16string& share,
                        const std::u16string& user, const std::u16string& password) override {
        calls.push_back({"share", false, folder, share, user, password, u""});
        if (fail_share)
            return Fail(11319);
        shares[folder] = share;
        return 0;
    }
    int32_t UnshareFolder(const std::u16string& computer, const std::u16string& share,
                          const std::u16string& user, int32_t message) override {
        calls.push_back({"unshare", false, computer, share, user, u"", u""});
        if (fail_unshare || !IsLocalServer(computer))
            return Fail(11332);
        Unshare(share);
        if (message)
            Show(11409, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
        return 0;
    }
    int32_t CreateScanServiceUser(const std::u16string& user,
                                  const std::u16string& password) override {
        calls.push_back({"create user", false, u"", u"", user, password, u""});
        if (fail_create_user)
            return Fail(11318);
        accounts.insert(user);
        return 0;
    }
    std::unique_ptr<CEasySetting> CreateElevated(void*) override {
        if (refuse_elevation)
            return nullptr;
        ++elevated_objects;
        return std::make_unique<Elevated>(*this);
    }

private:
    class Elevated : public CEasySetting {
    public:
        explicit Elevated(RecordingShareSystem& s) : s_(s) {}
        int32_t CreateUser(const std::u16string& user, const std::u16string& password,
                           const std::u16string& comment) override {
            s_.Broken();
            s_.calls.push_back({"create user", true, u"", u"", user, password, comment});
            if (s_.create_user_result == kOk)
                s_.accounts.insert(user);
            return s_.create_user_result;
        }
        uint16_t SetKyoyu(const std::u16string& folder, const std::u16string& share,
                          const std::u16string& user, const std::u16string& password,
                          const std::u16string& remark) override {
            s_.Broken();
            s_.calls.push_back({"share", true, folder, share, user, password, remark});
            if (s_.set_kyoyu_code == 0)
                s_.shares[folder] = share;
            return s_.set_kyoyu_code;
        }
        uint16_t ClearKyoyu(const std::u16string& server, const std::u16string& share,
                            const std::u16string& user) override {
            s_.Broken();
            s_.calls.push_back({"unshare", true, server, share, user, u"", u""});
            if (s_.clear_kyoyu_code == 0 || s_.clear_kyoyu_code == 7)
                s_.Unshare(share);
            return s_.clear_kyoyu_code;
        }

    private:
        RecordingShareSystem& s_;
    };

    void Broken() {
        if (break_channel)
            throw CShareCallError(int32_t(0x800706BA), "the helper went away");
    }
    void Unshare(const std::u16string& share) {
        for (auto it = shares.begin(); it != shares.end();)
            it = it->second == share ? shares.erase(it) : std::next(it);
    }
    static std::u16string Folded(std::u16string s) {
        for (char16_t& c : s)
            if (c >= u'A' && c <= u'Z')
                c = char16_t(c - u'A' + u'a');
        return s;
    }
    static void Show(uint32_t id, uint32_t style) {
        kv::ui::MessageBoxById(nullptr, id, Utf16ToUtf8(AdrLoadString(id)), "", style);
    }
    static int32_t Fail(uint32_t id) {
        Show(id, kv::ui::MB_OK);
        return -1;
    }
};

} // namespace kv::test
