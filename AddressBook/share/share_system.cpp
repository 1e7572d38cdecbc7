/*
 * Answers the editor's questions about accounts and shares on this computer and carries out its
 * share steps, either in process or through an elevated object. The base class looks up accounts
 * and builds new names but gives refusing answers to the share questions; the local class answers
 * those through a sharing back end. Both routes of a share step end in the same COM-style
 * interface, wrapped by one client class that turns its results into plain codes and exceptions.
 * The three Call functions share the caller's holder of the elevated object: the first call fills
 * it, later calls reuse it, and a broken call empties it. In-process steps instead make an object
 * for one call and show their own message on failure.
 */
#include "AddressBook/share/share_system.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "platform/netshare/samba_backend.h"
#include "platform/ui/prompt.h"
#include "sharing/easy_setting.h"
#include "sharing/local_server.h"

namespace {
constexpr uint32_t kScanUserPrefix = 105; // "ZT": the scan user's name begins with it
}

bool CShareSystem::AccountExists(const std::u16string& name) {
    // An empty name is answered here without asking the account database.
    if (name.empty())
        return false;
    const std::string user = Utf16ToUtf8(name);
    // sysconf may return -1 when the system sets no limit, so 1024 bytes is the starting size
    // then. The value is only a first guess, which is why the loop below can enlarge it.
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        // ERANGE means the entry did not fit, so the lookup is repeated with twice the space. From
        // 1024 the sizes run 2048, 4096 and so on up to 1048576; at that size the condition is
        // false and the loop ends, so it cannot grow without bound.
        if (rc == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // getpwnam_r returns 0 for an unknown name too and tells it apart only by leaving found
        // null, so both tests are needed.
        return rc == 0 && found != nullptr;
    }
}

bool CShareSystem::IsLocalServer(const std::u16string&) {
    return false;
}

std::u16string CShareSystem::GetLocalComputerName() {
    return {};
}

std::u16string CShareSystem::GetLocalSharePath(const std::u16string&, const std::u16string&) {
    return {};
}

// With this default GenerateShareName gives an empty name, until a derived class supplies a list.
bool CShareSystem::ListShares(std::vector<ShareEntry>&) {
    return false;
}

// The list comes from the virtual ListShares, so a derived class gets working names by overriding
// that alone.
std::u16string CShareSystem::GenerateShareName() {
    std::vector<ShareEntry> shares;
    if (!ListShares(shares))
        return {};
    std::vector<std::u16string> names;
    for (const ShareEntry& s : shares)
        names.push_back(s.name);
    // The leading colons select the free function; without them the name would find this member,
    // which takes no arguments.
    return ::GenerateShareName(names, m_Random);
}

// The free function tries candidates against the virtual AccountExists, so an override of it also
// decides which user names count as taken. Its result is not passed on: callers recognise a
// failure by the empty user and password.
void CShareSystem::GenerateScanUser(std::u16string& user, std::u16string& password) {
    ::GenerateScanUser(
        AdrLoadString(kScanUserPrefix),
        [this](const std::u16string& n) { return AccountExists(n); }, m_Random, user, password);
}

bool CShareSystem::CanShareWithUserAccess() {
    return false;
}

bool ShareElevationWanted() {
    // The effective user id counts, since that is what the system checks when the process acts.
    return geteuid() != 0;
}

namespace {

// The kept object, made when the place holds none; null when it cannot be made.
CEasySetting* Object(CShareSystem& system, std::unique_ptr<CEasySetting>& place, void* owner) {
    // An object already held is reused, so consent need not be asked again for each step of one
    // sequence.
    if (!place)
        place = system.CreateElevated(owner);
    return place.get();
}

// Runs one call on the kept object and turns both kinds of breakdown, no object and a lost one,
// into the value given as failed. Only CShareCallError is caught; other exceptions pass through to
// the caller and leave the place filled.
template <class Result, class Call>
Result CallElevated(CShareSystem& system, std::unique_ptr<CEasySetting>& place, void* owner,
                    Result failed, Call call) {
    CEasySetting* object = Object(system, place, owner);
    if (object == nullptr)
        return failed;
    try {
        return call(*object);
    } catch (const CShareCallError&) {
        // Destroys the object that object points to, so nothing may use that pointer after this
        // line.
        place.reset();
        return failed;
    }
}

} // namespace

int32_t CallCreateUser(CShareSystem& system, const std::u16string& user,
                       const std::u16string& password, const std::u16string& comment,
                       std::unique_ptr<CEasySetting>& place, void* owner) {
    return CallElevated<int32_t>(system, place, owner, 0, [&](CEasySetting& o) {
        // The interface code is turned round here: kOk is 0, but this function answers 1 for
        // success, which leaves 0 free for failure.
        return o.CreateUser(user, password, comment) == CEasySetting::kOk ? 1 : 0;
    });
}

uint16_t CallSetKyoyu(CShareSystem& system, const std::u16string& folder,
                      const std::u16string& share, const std::u16string& user,
                      const std::u16string& password, const std::u16string& remark,
                      std::unique_ptr<CEasySetting>& place, void* owner) {
    // The failure value 1 lies outside the object's own codes (0, and 2 to 5), so a caller can
    // tell a broken call from a failed step.
    return CallElevated<uint16_t>(system, place, owner, 1, [&](CEasySetting& o) {
        return o.SetKyoyu(folder, share, user, password, remark);
    });
}

uint16_t CallClearKyoyu(CShareSystem& system, const std::u16string& server,
                        const std::u16string& share, const std::u16string& user,
                        std::unique_ptr<CEasySetting>& place, void* owner) {
    return CallElevated<uint16_t>(system, place, owner, 1, [&](CEasySetting& o) {
        return o.ClearKyoyu(server, share, user);
    });
}

namespace {

using kv::com::BSTR;
using kv::com::HRESULT;

constexpr uint32_t kUserComment = 11501;      // "Account for the scanner to save the scanned ..."
constexpr uint32_t kShareRemark = 11502;      // "Sharing for the scanner to save the scanned ..."
constexpr uint32_t kCreateUserFailed = 11318; // "Unable to create the Scan Service User."
constexpr uint32_t kShareFailed = 11319;      // "Unable to share the folder."
constexpr uint32_t kUnshareFailed = 11332;    // "Unable to disable folder sharing."
constexpr uint32_t kUnshared = 11409;         // "The folder sharing has been disabled."

// A text as the interface takes it, freed with the holder.
class CBstr {
public:
    explicit CBstr(const std::u16string& text)
        : m_p(kv::com::SysAllocStringLen(text.data(), kv::com::UINT(text.size()))) {}
    ~CBstr() { kv::com::SysFreeString(m_p); }
    // A copy would hold the same string, and both destructors would free it.
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    operator BSTR() const { return m_p; }

private:
    BSTR m_p;
};

// The interface's methods; a failure below it (the helper went away) throws.
void Check(HRESULT hr) {
    // S_FALSE must pass, because CreateUser uses it as an ordinary answer for a user that was not
    // made. Any other code means the method's outputs cannot be relied on.
    if (hr != kv::com::S_OK && hr != kv::com::S_FALSE)
        throw CShareCallError(hr, "IEasySetting call failed");
}

// The elevated object, or the in-process one, behind the editor's seam.
class CEasySettingClient : public CEasySetting {
public:
    // Takes over the caller's reference without adding one; the destructor gives it back. The
    // caller must not release the pointer itself.
    explicit CEasySettingClient(brantholm::IEasySetting* p) : m_p(p) {}
    ~CEasySettingClient() override {
        if (m_p)
            m_p->Release();
    }
    int32_t CreateUser(const std::u16string& user, const std::u16string& password,
                       const std::u16string& comment) override {
        // Named holders keep the strings alive until the call has returned; they are freed at the
        // end of the method, also when Check throws.
        CBstr u(user), p(password), c(comment);
        const HRESULT hr = m_p->CreateUser(u, p, c);
        Check(hr);
        return hr == kv::com::S_OK ? kOk : kFalse;
    }
    uint16_t SetKyoyu(const std::u16string& folder, const std::u16string& share,
                      const std::u16string& user, const std::u16string& password,
                      const std::u16string& remark) override {
        CBstr f(folder), s(share), u(user), p(password), r(remark);
        short code = 0;
        Check(m_p->SetKyoyu(f, s, u, p, r, &code));
        // The interface delivers a signed short, while the editor's codes are unsigned. The codes
        // in use are small and unchanged by the cast.
        return uint16_t(code);
    }
    uint16_t ClearKyoyu(const std::u16string& server, const std::u16string& share,
                        const std::u16string& user) override {
        CBstr sv(server), s(share), u(user);
        short code = 0;
        Check(m_p->ClearKyoyu(sv, s, u, &code));
        return uint16_t(code);
    }

private:
    brantholm::IEasySetting* m_p;
};

} // namespace

// Builds the moniker from the class id and binds it, by the given binder or CoGetObject. The place
// is cleared before anything can fail, so after an error it holds null, and the HRESULT is handed
// back as received.
HRESULT CreateElevatedEasySetting(brantholm::IEasySetting** place, void* owner,
                                  const CLocalShareSystem::Binder& bind) {
    if (place == nullptr)
        return kv::com::E_POINTER;
    *place = nullptr;
    const std::string clsid = kv::com::guid_string(brantholm::CLSID_EasySetting);
    char name[300];
    const int n = std::snprintf(name, sizeof name, "Elevation:Administrator!new:%s", clsid.c_str());
    // snprintf returns the length the full text would need, so 300 or more means the name was cut.
    // A cut moniker would name no valid class, hence the early failure.
    if (n < 0 || size_t(n) >= sizeof name)
        return kv::com::E_FAIL;
    const std::u16string moniker = Utf8ToUtf16(name);
    kv::com::BIND_OPTS3 options;
    // Asks for a server in a process of its own, as the elevated object cannot live inside this
    // unelevated one.
    options.dwClassContext = kv::com::CLSCTX_LOCAL_SERVER;
    options.hwnd = owner;
    void* object = nullptr;
    const HRESULT hr = bind ? bind(moniker.c_str(), &options, brantholm::IID_IEasySetting, &object)
                            : kv::com::CoGetObject(moniker.c_str(), &options,
                                                   brantholm::IID_IEasySetting, &object);
    if (kv::com::SUCCEEDED(hr))
        *place = static_cast<brantholm::IEasySetting*>(object);
    return hr;
}

CLocalShareSystem::CLocalShareSystem(kv::netshare::Backend* backend, Binder binder)
    : m_pBackend(backend), m_Bind(std::move(binder)) {}

CLocalShareSystem::~CLocalShareSystem() = default;

// Without a given back end a Samba one is built for this call and destroyed on return. The
// function passed in must therefore return values, not references or pointers into the back end.
template <class F> auto CLocalShareSystem::WithBackend(F&& f) const {
    if (m_pBackend)
        return f(*m_pBackend);
    kv::netshare::SambaBackend samba = kv::netshare::SambaBackend::from_settings();
    return f(samba);
}

// The id serves twice: it identifies the message box and selects its text from the string table.
int CLocalShareSystem::Show(uint32_t id, uint32_t style) const {
    return kv::ui::MessageBoxById(m_pOwner, id, Utf16ToUtf8(AdrLoadString(id)),
                                  Utf16ToUtf8(AdrLoadString(adr_string::kAppTitle)), style);
}

bool CLocalShareSystem::IsLocalServer(const std::u16string& server) {
    return WithBackend(
        [&](kv::netshare::Backend& b) { return brantholm::IsLocalServer(b, server); });
}

std::u16string CLocalShareSystem::GetLocalComputerName() {
    return WithBackend(
        [&](kv::netshare::Backend& b) { return brantholm::GetLocalComputerName(b); });
}

std::u16string CLocalShareSystem::GetLocalSharePath(const std::u16string& server,
                                                    const std::u16string& share) {
    return Utf8ToUtf16(WithBackend(
        [&](kv::netshare::Backend& b) { return brantholm::GetLocalSharePath(b, server, share); }));
}

bool CLocalShareSystem::ListShares(std::vector<ShareEntry>& out) {
    std::vector<kv::netshare::Share> shares;
    if (WithBackend([&](kv::netshare::Backend& b) { return b.list_shares(shares); }) !=
        kv::netshare::kSuccess)
        return false;
    // Cleared only after the listing succeeded, so a failure leaves the caller's list as it was.
    out.clear();
    // Only the name is converted to UTF-16; the path stays in the back end's form, as ShareEntry
    // keeps it.
    for (const kv::netshare::Share& s : shares)
        out.push_back({Utf8ToUtf16(s.name), s.path});
    return true;
}

std::u16string CLocalShareSystem::GetShareNameOfPath(const std::u16string& folder) {
    std::vector<ShareEntry> shares;
    if (!ListShares(shares))
        return {};
    return ShareNameOfPath(shares, folder);
}

bool CLocalShareSystem::IsDomainMember() {
    return IsDomainSecurity(ReadSambaSecurity(m_strSmbConf));
}

bool CLocalShareSystem::CanShareWithUserAccess() {
    // The generated name is thrown away; making one proves that the shares can be listed and
    // random numbers drawn.
    if (GenerateShareName().empty())
        return false;
    const int32_t force_guest = ReadForceGuest();
    // The domain is asked only when simple file sharing is on.
    return CanShareWithUserAccessFrom(true, force_guest, force_guest == 1 && IsDomainMember());
}

int32_t CLocalShareSystem::ShareFolder(const std::u16string& folder, const std::u16string& share,
                                       const std::u16string& user, const std::u16string&) {
    brantholm::IEasySetting* p = nullptr;
    if (brantholm::CEasySetting::CreateInstance(nullptr, m_pBackend, brantholm::IID_IEasySetting,
                                                reinterpret_cast<void**>(&p)) != kv::com::S_OK) {
        Show(kShareFailed, kv::ui::MB_OK);
        return -1;
    }
    // From here the client owns the reference, so it is released on each way out.
    CEasySettingClient object(p);
    // The password is not the share's: the account has its own.
    if (object.SetKyoyu(folder, share, user, u"", AdrLoadString(kShareRemark)) != 0) {
        Show(kShareFailed, kv::ui::MB_OK);
        return -1;
    }
    return 0;
}

int32_t CLocalShareSystem::UnshareFolder(const std::u16string& computer,
                                         const std::u16string& share, const std::u16string& user,
                                         int32_t message) {
    // Another computer's share cannot be removed from here: it stays open to
    // the scan user, so this is no success.
    if (!IsLocalServer(computer)) {
        Show(kUnshareFailed, kv::ui::MB_OK);
        return -1;
    }
    brantholm::IEasySetting* p = nullptr;
    if (brantholm::CEasySetting::CreateInstance(nullptr, m_pBackend, brantholm::IID_IEasySetting,
                                                reinterpret_cast<void**>(&p)) != kv::com::S_OK) {
        Show(kUnshareFailed, kv::ui::MB_OK);
        return -1;
    }
    CEasySettingClient object(p);
    const uint16_t code = object.ClearKyoyu(computer, share, user);
    // A kept user entry counts as success, because the share itself is gone by then.
    if (code != brantholm::EASYSETTING_OK && code != brantholm::EASYSETTING_ERR_USER_KEPT) {
        Show(kUnshareFailed, kv::ui::MB_OK);
        return -1;
    }
    // With an empty user the success message is left out even when message is set; the result is 0
    // either way.
    if (!user.empty() && message)
        Show(kUnshared, kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
    return 0;
}

int32_t CLocalShareSystem::CreateScanServiceUser(const std::u16string& user,
                                                 const std::u16string& password) {
    brantholm::IEasySetting* p = nullptr;
    if (brantholm::CEasySetting::CreateInstance(nullptr, m_pBackend, brantholm::IID_IEasySetting,
                                                reinterpret_cast<void**>(&p)) != kv::com::S_OK) {
        Show(kCreateUserFailed, kv::ui::MB_OK);
        return -1;
    }
    CEasySettingClient object(p);
    if (object.CreateUser(user, password, AdrLoadString(kUserComment)) != CEasySetting::kOk) {
        Show(kCreateUserFailed, kv::ui::MB_OK);
        return -1;
    }
    return 0;
}

std::unique_ptr<CEasySetting> CLocalShareSystem::CreateElevated(void* owner) {
    brantholm::IEasySetting* p = nullptr;
    // The pointer is tested as well as the code, since the client calls through it without
    // checking.
    if (kv::com::FAILED(CreateElevatedEasySetting(&p, owner, m_Bind)) || p == nullptr)
        return nullptr;
    return std::make_unique<CEasySettingClient>(p);
}
