/*
 * Connects to a MAPI provider plugin and opens its address book into book_, which the inherited
 * walk can then read. LoadMapi checks the setting, loads the plugin and resolves its functions,
 * both for the MapiAvailable probe and for Open. Open keeps those functions, initialises the
 * provider, logs on and opens the book, and Close undoes these steps in reverse. A failed Open
 * releases nothing itself, so Close or the destructor must follow it.
 */
#include "IFDLL/mapi_x_ctrl.h"

#include "platform/profile/profile.h"
#include "platform/registry/registry.h"

namespace yarnstok {

using namespace kv::addrbook;

namespace {

constexpr uint32_t kLogonFlags = MAPI_LOGON_UI | MAPI_EXTENDED | MAPI_USE_DEFAULT | MAPI_NO_MAIL;

// A missing entry reads as 0, so the provider is off unless the value is exactly 1.
bool MapixSet() {
    return kv::profile::GetPrivateProfileIntA("Mail", "MAPIX", 0, MapiProfilePath().c_str()) == 1;
}

std::string ProviderPath() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::local_machine, kMapiProviderKey, key) != 0)
        return "";
    return key.query_string("DLLPath").value_or("");
}

struct Entries {
    MapiInitializeFn initialize = nullptr;
    MapiLogonExFn logon = nullptr;
    MapiUninitializeFn uninitialize = nullptr;
    MapiAllocateBufferFn allocate = nullptr;
    MapiFreeBufferFn free = nullptr;
};

// All or nothing: when one of the five functions is missing the plugin is unloaded again, so e is
// usable on true alone.
bool LoadMapi(Plugin& library, Entries& e) {
    if (!MapixSet() || !library.Load(ProviderPath()))
        return false;
    e.initialize = reinterpret_cast<MapiInitializeFn>(library.Symbol("MAPIInitialize"));
    e.logon = reinterpret_cast<MapiLogonExFn>(library.Symbol("MAPILogonEx"));
    e.uninitialize = reinterpret_cast<MapiUninitializeFn>(library.Symbol("MAPIUninitialize"));
    e.allocate = reinterpret_cast<MapiAllocateBufferFn>(library.Symbol("MAPIAllocateBuffer"));
    e.free = reinterpret_cast<MapiFreeBufferFn>(library.Symbol("MAPIFreeBuffer"));
    if (!e.initialize || !e.logon || !e.uninitialize || !e.allocate || !e.free) {
        library.Unload();
        return false;
    }
    return true;
}

} // namespace

bool MapiAvailable() {
    Plugin library;
    Entries e;
    if (!LoadMapi(library, e))
        return false;
    if (e.initialize(nullptr) != S_OK)
        return false;
    // No logon is made, so the probe undoes just the initialisation, while the local library is
    // still loaded.
    e.uninitialize();
    return true;
}

// book_ belongs to the base class and would outlive library_, so it has to be released here,
// before the plugin goes.
CMapiXCtrl::~CMapiXCtrl() {
    Close();
}

void CMapiXCtrl::FreeBuffer(std::vector<Row>& rows) {
    std::vector<Row>().swap(rows);
}

uint32_t CMapiXCtrl::Open(const std::u16string&) {
    // Without the setting nothing is loaded.
    Entries e;
    if (!LoadMapi(library_, e))
        return ABIF_ERR_FAILED;
    initialize_ = e.initialize;
    logon_ = e.logon;
    uninitialize_ = e.uninitialize;
    allocate_ = e.allocate;
    free_ = e.free;
    if (initialize_(nullptr) != S_OK)
        return ABIF_ERR_FAILED;
    // Set after success alone, so that Close calls uninitialize_ just when there is an
    // initialisation to match.
    initialized_ = true;
    Session* session = nullptr;
    const int32_t r = logon_(owner_, nullptr, nullptr, kLogonFlags, &session);
    if (r == MAPI_E_USER_CANCEL)
        return ABIF_ERR_CANCELLED;
    if (r != S_OK || session == nullptr)
        return ABIF_ERR_FAILED;
    session_.reset(session);
    if (session_->OpenAddressBook(owner_, book_) != S_OK || !book_)
        return ABIF_ERR_FAILED;
    return 0;
}

// The book goes before its session, the session before the provider, and the plugin last, since
// the earlier steps still need its code. The null checks and resets let the destructor call this
// again after an explicit Close.
uint32_t CMapiXCtrl::Close() {
    book_.reset();
    if (session_) {
        session_->Logoff(owner_);
        session_.reset();
    }
    if (initialized_ && uninitialize_)
        uninitialize_();
    initialized_ = false;
    initialize_ = nullptr;
    logon_ = nullptr;
    uninitialize_ = nullptr;
    allocate_ = nullptr;
    free_ = nullptr;
    library_.Unload();
    return 0;
}

} // namespace yarnstok
