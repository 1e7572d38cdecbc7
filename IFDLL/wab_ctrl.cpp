/*
 * Opens an address book through a provider plugin. WabProviderPath picks the library from the
 * registry or the installed default, LoadWab loads it and looks up WABOpen, and Open calls that
 * and keeps the resulting book in book_. The book depends on the loaded plugin, so Close has to
 * release them in that order.
 */
#include "IFDLL/wab_ctrl.h"

#include <cstdlib>

#include "IFDLL/utf16.h"
#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"

namespace yarnstok {

namespace {

// Counts the terminator too, so a path of 259 UTF-16 units is the longest accepted.
constexpr size_t kPathUnits = 260;

// %NAME% replaced by the environment's value; nullopt when one is unset.
std::optional<std::string> Expand(const std::string& text) {
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('%', pos);
        if (open == std::string::npos) {
            out.append(text, pos);
            break;
        }
        const size_t close = text.find('%', open + 1);
        if (close == std::string::npos) {
            out.append(text, pos);
            break;
        }
        out.append(text, pos, open - pos);
        const std::string name = text.substr(open + 1, close - open - 1);
        // An empty name is the pair "%%", which yields one "%". With HOME set to "/home/a",
        // "%HOME%/p.so" becomes "/home/a/p.so"; a "%" without a partner is copied as it stands.
        const char* value = name.empty() ? "%" : std::getenv(name.c_str());
        if (value == nullptr)
            return std::nullopt;
        out += value;
        pos = close + 1;
    }
    return out;
}

} // namespace

std::string WabProviderPath() {
    std::string path = kv::paths::installed_path(KV_ADDRBOOK_VCARD_PLUGIN);
    kv::registry::Key key;
    // A missing key, or a value that is absent, empty or not a string, falls back to the installed
    // plugin; a value that is present but cannot be expanded or is too long gives "".
    if (kv::registry::open_key(kv::registry::Hive::local_machine, kWabDllPathKey, key) != 0)
        return path;
    kv::registry::Value v;
    if (key.query("", v) != 0 || !v.is_string())
        return path;
    std::string text = v.as_string().value_or("");
    if (v.kind() == kv::registry::ValueType::expand_sz) {
        auto expanded = Expand(text);
        if (!expanded)
            return "";
        text = *expanded;
    }
    if (text.empty())
        return path;
    return Utf8ToUtf16(text).size() < kPathUnits ? text : "";
}

CWabCtrl::~CWabCtrl() {
    Close();
}

void CWabCtrl::FreeBuffer(std::vector<Row>& rows) {
    std::vector<Row>().swap(rows);
}

bool CWabCtrl::LoadWab() {
    // Cleared before loading, so a failed load leaves no pointer into an earlier library.
    wab_open_ = nullptr;
    // Absolute paths only: a bare name would be looked up in the library path.
    if (!library_.Load(WabProviderPath()))
        return false;
    wab_open_ = reinterpret_cast<kv::addrbook::WabOpenFn>(library_.Symbol("WABOpen"));
    if (wab_open_ == nullptr) {
        library_.Unload();
        return false;
    }
    return true;
}

uint32_t CWabCtrl::Open(const std::u16string& path) {
    if (!LoadWab())
        return ABIF_ERR_FAILED;
    kv::addrbook::AddrBook* book = nullptr;
    if (wab_open_(Utf16ToUtf8(path).c_str(), &book) != kv::addrbook::S_OK || book == nullptr)
        return ABIF_ERR_FAILED;
    book_.reset(book);
    return 0;
}

uint32_t CWabCtrl::Close() {
    // The book goes first: its code lives in the plugin, which must still be loaded while it is
    // released.
    book_.reset();
    wab_open_ = nullptr;
    library_.Unload();
    return 0;
}

} // namespace yarnstok
