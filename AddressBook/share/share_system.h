// The computer's accounts and folder shares, as the editor's share steps
// reach them: the in-process functions, and the elevated folder-sharing
// object that does the same work with administrator rights (a helper
// process started through pkexec). One seam, so that the steps can run
// against a recording double.
//
// Passwords go to the back ends as arguments of these calls only: a back
// end hands them on through standard input, never in an argument vector or
// a log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "AddressBook/share/share_functions.h"
#include "platform/com/elevation.h"
#include "sharing/include/easy_setting.h"

// A call of the elevated object that failed below its interface (the
// helper ended, its channel broke): the object is of no further use.
class CShareCallError : public std::runtime_error {
public:
    CShareCallError(int32_t hresult, const std::string& what)
        : std::runtime_error(what), m_hResult(hresult) {}
    int32_t m_hResult;
};

// The elevated folder-sharing object, with the codes of its methods.
class CEasySetting {
public:
    static constexpr int32_t kOk = 0;    // S_OK
    static constexpr int32_t kFalse = 1; // S_FALSE

    virtual ~CEasySetting() = default;
    // kOk when the user was made; each may throw CShareCallError.
    virtual int32_t CreateUser(const std::u16string& user, const std::u16string& password,
                               const std::u16string& comment) = 0;
    // 0 when shared; 2 to 5 for the step that failed.
    virtual uint16_t SetKyoyu(const std::u16string& folder, const std::u16string& share,
                              const std::u16string& user, const std::u16string& password,
                              const std::u16string& remark) = 0;
    // 0 when the share was removed, 7 when the user's access entry was kept, 6 on failure.
    virtual uint16_t ClearKyoyu(const std::u16string& server, const std::u16string& share,
                                const std::u16string& user) = 0;
};

class CShareSystem {
public:
    virtual ~CShareSystem() = default;

    // Whether the computer knows an account of that name (false for "").
    virtual bool AccountExists(const std::u16string& name);
    // Whether server names this computer (its name, host name or one of its
    // addresses, without regard to case). Shares of other computers are not
    // the editor's to remove.
    virtual bool IsLocalServer(const std::u16string& server);
    // This computer's name as the network knows it.
    virtual std::u16string GetLocalComputerName();
    // The folder of this computer's share of that name (without regard to
    // case); "" when server is another computer or there is no such share.
    virtual std::u16string GetLocalSharePath(const std::u16string& server,
                                             const std::u16string& share);
    // This computer's shares; false when they cannot be listed.
    virtual bool ListShares(std::vector<ShareEntry>& out);
    // A new share name no share uses; "" when the shares cannot be listed.
    virtual std::u16string GenerateShareName();
    // A new scan user no account uses, with its password; both empty when
    // no random numbers could be drawn.
    virtual void GenerateScanUser(std::u16string& user, std::u16string& password);
    // Whether a folder can be shared for one user alone.
    virtual bool CanShareWithUserAccess();
    // The names' random numbers (tests give their own).
    RandomSource m_Random = DefaultRandomSource();
    // The name the folder is shared under, compared without regard to
    // letter case; empty when it is not shared.
    virtual std::u16string GetShareNameOfPath(const std::u16string& folder) = 0;

    // In process: each answers 0 or -1 and shows its own message on failure
    // (11319, 11332 or 11318; UnshareFolder 11409 on success when message is 1).
    virtual int32_t ShareFolder(const std::u16string& folder, const std::u16string& share,
                                const std::u16string& user, const std::u16string& password) = 0;
    virtual int32_t UnshareFolder(const std::u16string& computer, const std::u16string& share,
                                  const std::u16string& user, int32_t message) = 0;
    virtual int32_t CreateScanServiceUser(const std::u16string& user,
                                          const std::u16string& password) = 0;

    // A new elevated object (the system asks for the administrator's
    // consent); null when it cannot be made or the user refused.
    virtual std::unique_ptr<CEasySetting> CreateElevated(void* owner) = 0;
};

// Whether the share steps go through the elevated object: always, unless
// this process runs as root already.
bool ShareElevationWanted();

// The calls of the elevated object over the place that keeps it: the
// object is made on first need and kept. A failure to make it, and a call
// that fails below the interface, fail as the call does (0 for
// CallCreateUser, 1 for the others); after a broken call the place is
// emptied, so that the next call makes a new object.
int32_t CallCreateUser(CShareSystem& system, const std::u16string& user,
                       const std::u16string& password, const std::u16string& comment,
                       std::unique_ptr<CEasySetting>& place, void* owner);
uint16_t CallSetKyoyu(CShareSystem& system, const std::u16string& folder,
                      const std::u16string& share, const std::u16string& user,
                      const std::u16string& password, const std::u16string& remark,
                      std::unique_ptr<CEasySetting>& place, void* owner);
uint16_t CallClearKyoyu(CShareSystem& system, const std::u16string& server,
                        const std::u16string& share, const std::u16string& user,
                        std::unique_ptr<CEasySetting>& place, void* owner);

// The computer's own side, over a sharing back end: the share functions and
// the in-process share steps (what root does itself), and the elevated
// object through the elevation moniker.
class CLocalShareSystem : public CShareSystem {
public:
    // How the elevation moniker is bound (kv::com::CoGetObject, or a test's).
    using Binder =
        std::function<kv::com::HRESULT(const char16_t* name, kv::com::BIND_OPTS3* options,
                                       const kv::com::IID& iid, void** object)>;

    // backend: the one to use (tests, not owned), or null for Samba with
    // the key store's settings, made anew for each call.
    explicit CLocalShareSystem(kv::netshare::Backend* backend = nullptr, Binder binder = {});
    ~CLocalShareSystem() override;

    bool IsLocalServer(const std::u16string& server) override;
    std::u16string GetLocalComputerName() override;
    std::u16string GetLocalSharePath(const std::u16string& server,
                                     const std::u16string& share) override;
    std::u16string GetShareNameOfPath(const std::u16string& folder) override;
    bool ListShares(std::vector<ShareEntry>& out) override;
    bool CanShareWithUserAccess() override;
    // Samba's "security" is ads or domain.
    virtual bool IsDomainMember();

    int32_t ShareFolder(const std::u16string& folder, const std::u16string& share,
                        const std::u16string& user, const std::u16string& password) override;
    int32_t UnshareFolder(const std::u16string& computer, const std::u16string& share,
                          const std::u16string& user, int32_t message) override;
    int32_t CreateScanServiceUser(const std::u16string& user,
                                  const std::u16string& password) override;
    std::unique_ptr<CEasySetting> CreateElevated(void* owner) override;

    // The Samba configuration whose "security" IsDomainMember reads ("" Samba's own).
    std::string m_strSmbConf;
    // The owner window of the messages.
    void* m_pOwner = nullptr;

private:
    template <class F> auto WithBackend(F&& f) const;
    int Show(uint32_t id, uint32_t style) const;
    kv::netshare::Backend* m_pBackend;
    Binder m_Bind;
};

// The elevated object through the elevation moniker
// "Elevation:Administrator!new:{CLSID_EasySetting}" (the system asks the
// user); place receives the interface. bind: kv::com::CoGetObject when empty.
kv::com::HRESULT CreateElevatedEasySetting(brantholm::IEasySetting** place, void* owner,
                                           const CLocalShareSystem::Binder& bind = {});
