/*
 * Searches the TWAIN source manager's data sources for one that carries this program's product
 * name. The manager library is loaded at run time, opened, walked from the first source to the
 * next, then closed and unloaded. Failures along the way also give 0, so a caller cannot tell a
 * missing manager from a missing driver.
 */
#include "scansettings/scan_driver.h"

#include <dlfcn.h>

#include <cstring>
#include <string>

#include "base/ascii.h"
#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"
#include "scansettings/folder_text.h"
#include "scansettings/palimbe_strings.h"

namespace {

// The field is passed as an array reference, so sizeof gives its full size; one byte is kept for
// the final NUL.
void CopyField(TW_STR32& field, const std::string& text) {
    std::memset(field, 0, sizeof field);
    std::string cut = Utf8Prefix(text, sizeof field - 1);
    std::memcpy(field, cut.data(), cut.size());
}

// Only ASCII letters fold, so bytes of multi-byte characters compare as they are.
bool SameProductName(const TW_STR32& a, const TW_STR32& b) {
    // The loop is bounded by the field size and needs no NUL; bytes after a shared NUL are
    // ignored.
    for (size_t i = 0; i < sizeof a; ++i) {
        if (kv::ascii_to_lower(a[i]) != kv::ascii_to_lower(b[i]))
            return false;
        if (a[i] == 0)
            return true;
    }
    return true;
}

} // namespace

int IsScanDriverRegistered(const LocaleProgram& program, kv::twain::Window* parent) {
    TW_IDENTITY app{};
    app.Id = 0;
    app.Version.MajorNum = 1;
    app.Version.MinorNum = 0;
    app.Version.Language = TWLG_JAPANESE;
    app.Version.Country = TWCY_JAPAN;
    std::strcpy(app.Version.Info, "1.0");
    app.ProtocolMajor = 1;
    app.ProtocolMinor = 8;
    app.SupportedGroups = DG_CONTROL | DG_IMAGE;
    std::string manufacturer, product;
    LocaleLoadCString(program, kTextManufacturer, manufacturer);
    LocaleLoadCString(program, kTextProductName, product);
    CopyField(app.Manufacturer, manufacturer);
    CopyField(app.ProductFamily, product);
    CopyField(app.ProductName, product);

    void* library = ::dlopen(kv::twain::SourceManagerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return 0;
    auto entry = reinterpret_cast<DSMENTRYPROC>(::dlsym(library, "DSM_Entry"));
    if (entry == nullptr) {
        ::dlclose(library);
        return 0;
    }
    int result = 0;
    // The null destination addresses the source manager itself, not a data source.
    auto call = [&](TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data) {
        TW_UINT16 rc = entry(&app, nullptr, DG_CONTROL, dat, msg, data);
        if (rc != TWRC_SUCCESS) {
            // The condition is asked for and dropped, so that the manager's state
            // is as a careful application leaves it.
            TW_STATUS status{};
            entry(&app, nullptr, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
        }
        return rc == TWRC_SUCCESS;
    };
    if (call(DAT_PARENT, MSG_OPENDSM, &parent)) {
        TW_IDENTITY source{};
        // The end of the list is also a return code other than success, so it stops the loop just
        // as an error does.
        for (bool ok = call(DAT_IDENTITY, MSG_GETFIRST, &source); ok;
             ok = call(DAT_IDENTITY, MSG_GETNEXT, &source)) {
            if (SameProductName(source.ProductName, app.ProductName)) {
                result = 1;
                break;
            }
            // Clearing the identity keeps leftovers of one source out of the next comparison.
            source = TW_IDENTITY{};
        }
        call(DAT_PARENT, MSG_CLOSEDSM, &parent);
    }
    ::dlclose(library);
    return result;
}
