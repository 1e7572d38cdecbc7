/*
 * Fills, checks, reads and writes the scan settings record kept under one key of the current user.
 * Reading overlays stored values on whatever the record holds, so a caller sets the defaults first
 * and clamps afterwards. Writing clamps the caller's record itself and stops storing at the first
 * failure.
 */
#include "common/settings/menu_settings.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "base/ascii.h"
#include "platform/paths/paths.h"
#include "platform/registry/win32_registry.h"

MenuSettingsNames LoadMenuSettingsNames(const LocaleProgram& program) {
    MenuSettingsNames names;
    // The order here is the numbering of the texts: index 0 takes text 5000 and index 5, the
    // output folder, takes 5005. Moving an entry would attach a name to the wrong setting.
    std::string* fields[] = {
        &names.key,       &names.scanType,     &names.colorMode,      &names.resolution,
        &names.paperSize, &names.outputFolder, &names.openApplication};
    for (uint32_t i = 0; i < std::size(fields); ++i) {
        std::string text;
        if (LocaleLoadCString(program, 5000 + i, text) > 0)
            *fields[i] = text;
    }
    return names;
}

std::string MenuSettingsDocumentsFolder() {
    std::string folder = kv::paths::documents_folder();
    if (folder.empty())
        return {};
    // A folder that already exists counts as success. Only the last path component is created, so
    // a missing parent gives an empty result.
    if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST)
        return {};
    return folder;
}

void SetMenuSettingsDefaults(MenuSettings& record, const std::string& language,
                             bool create_documents) {
    record.ScanType = 0;
    record.ColorMode = 0;
    record.Resolution = kDefaultResolution;
    record.OpenApplication = 0;
    record.PaperSize = kv::ascii_equal_nocase(language, "jpn") ? 0 : 3;
    const std::string documents =
        create_documents ? MenuSettingsDocumentsFolder() : kv::paths::documents_folder();
    // The root folder stands where the system drive's root stood.
    const std::string folder =
        documents.empty() || documents.size() >= sizeof record.OutputFolder ? "/" : documents;
    // The copy below brings no terminator; the zeros written here provide it.
    std::memset(record.OutputFolder, 0, sizeof record.OutputFolder);
    std::memcpy(record.OutputFolder, folder.data(), folder.size());
}

// The fields are unsigned, so one comparison with the maximum is enough: a stored 0xFFFFFFFF is
// simply too large and becomes 0. Resolution is left alone here; LoadSettings checks it against
// the offered list.
void ClampMenuSettings(MenuSettings& record) {
    if (record.ScanType > kMaxScanType)
        record.ScanType = 0;
    if (record.ColorMode > kMaxColorMode)
        record.ColorMode = 0;
    if (record.PaperSize > kMaxPaperSize)
        record.PaperSize = 0;
}

bool IsOfferedResolution(uint32_t dpi) {
    for (uint32_t r : kOfferedResolutions)
        if (static_cast<float>(r) == static_cast<float>(dpi))
            return true;
    return false;
}

using namespace kv::win32;

namespace {

void ReadNumber(HKEY key, const std::string& name, uint32_t& field) {
    // The value goes into a local buffer first, so a failed read or a size other than four bytes
    // leaves the field untouched. The stored type is not compared, only the size.
    BYTE buf[4];
    DWORD type = 0;
    DWORD size = sizeof buf;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, buf, &size) != ERROR_SUCCESS ||
        size != sizeof buf)
        return;
    std::memcpy(&field, buf, sizeof buf);
}

void ReadFolder(HKEY key, const std::string& name, char (&field)[260]) {
    char buf[sizeof field];
    DWORD type = 0;
    DWORD size = sizeof buf;
    // A registry string may be stored without its terminator, so one is looked for within the
    // bytes actually returned before strlen is used. A value too long for the buffer makes the
    // query fail and keeps the old folder.
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ || size == 0 || std::memchr(buf, '\0', size) == nullptr)
        return;
    std::memset(field, 0, sizeof field);
    std::memcpy(field, buf, std::strlen(buf));
}

} // namespace

bool ReadMenuSettings(MenuSettings& record, const MenuSettingsNames& names) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, names.key.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    // Each value is read independently; one that is missing or rejected does not stop the others,
    // and the result is still true.
    ReadNumber(key, names.scanType, record.ScanType);
    ReadNumber(key, names.colorMode, record.ColorMode);
    ReadNumber(key, names.resolution, record.Resolution);
    ReadNumber(key, names.paperSize, record.PaperSize);
    ReadNumber(key, names.openApplication, record.OpenApplication);
    ReadFolder(key, names.outputFolder, record.OutputFolder);
    RegCloseKey(key);
    return true;
}

bool WriteMenuSettings(MenuSettings& record, const MenuSettingsNames& names) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, names.key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    // Clamping comes after the key is open, so a failure to open it leaves the caller's record
    // unchanged.
    ClampMenuSettings(record);
    // Every write is checked: a store that takes the key but not its values
    // (a full disk, a file turned read-only) must not count as saved.
    bool ok = true;
    // ok is captured by reference and tested first, so after one failed write the later calls do
    // nothing.
    auto number = [key, &ok](const std::string& name, uint32_t v) {
        BYTE buf[4];
        std::memcpy(buf, &v, sizeof buf);
        if (ok && RegSetValueExA(key, name.c_str(), 0, REG_DWORD, buf, sizeof buf) != ERROR_SUCCESS)
            ok = false;
    };
    number(names.scanType, record.ScanType);
    number(names.colorMode, record.ColorMode);
    number(names.resolution, record.Resolution);
    number(names.paperSize, record.PaperSize);
    number(names.openApplication, record.OpenApplication);
    // The length is capped at 259, so even a field without a terminator is stored with one, in at
    // most 260 bytes, which is just what ReadFolder's buffer can take.
    size_t len = strnlen(record.OutputFolder, sizeof record.OutputFolder - 1);
    std::string folder(record.OutputFolder, len);
    if (ok && RegSetValueExA(key, names.outputFolder.c_str(), 0, REG_SZ,
                             reinterpret_cast<const BYTE*>(folder.c_str()),
                             static_cast<DWORD>(len + 1)) != ERROR_SUCCESS)
        ok = false;
    RegCloseKey(key);
    return ok;
}
