/*
 * Keeps the settings in the registry as little-endian binary values under names from the built-in
 * string table. Reads take the user's key, and two of the switches also consult the machine's;
 * writes go to the user's key alone. Getters read the registry anew at each call, and a stored
 * position counts only if it touches the work area.
 */
#include "Launcher/launcher_setting_data.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Launcher/launcher_ids.h"
#include "Launcher/launcher_resources.h"
#include "platform/registry/registry.h"

namespace launcher {

namespace {

using kv::registry::Hive;
using kv::registry::Key;

std::string KeyPath() {
    return CLauncherResources::BuiltinText(IDS_SETTINGS_KEY);
}

// The value's bytes when it exists and fits a buffer of size bytes (the
// rest of the buffer zero), as RegQueryValueEx fills a buffer of that size.
std::optional<std::vector<uint8_t>> ReadValue(const Key& key, uint32_t name, size_t size) {
    // A longer value is refused and a shorter one padded: the single byte 01 read with size 4
    // becomes 01 00 00 00, which Le32 reads as 1.
    kv::registry::Value v;
    if (key.query(CLauncherResources::BuiltinText(name), v) != 0 || v.bytes.size() > size)
        return std::nullopt;
    std::vector<uint8_t> bytes = v.bytes;
    bytes.resize(size, 0);
    return bytes;
}

uint32_t Le32(const uint8_t* p) {
    // Widening before the shift keeps a top byte of 0x80 or more from overflowing a signed int.
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}

// A switch: the user's key, else (when the user has no key) the machine's
// when with_machine; a missing value in the key that opened gives fallback.
uint32_t ReadSwitch(uint32_t name, bool with_machine, uint32_t fallback) {
    Key key;
    if (kv::registry::open_key(Hive::current_user, KeyPath(), key) != 0 &&
        (!with_machine || kv::registry::open_key(Hive::local_machine, KeyPath(), key) != 0))
        return fallback;
    const auto bytes = ReadValue(key, name, 4);
    return bytes ? Le32(bytes->data()) : fallback;
}

// Once this has created the user's key, ReadSwitch stops there and the machine's values no longer
// count. A key that cannot be created drops the write silently.
void WriteValue(uint32_t name, std::vector<uint8_t> bytes) {
    Key key;
    if (kv::registry::create_key(Hive::current_user, KeyPath(), key) != 0)
        return;
    key.set(CLauncherResources::BuiltinText(name), kv::registry::Value::binary(std::move(bytes)));
}

void WriteSwitch(uint32_t name, uint32_t value) {
    std::vector<uint8_t> bytes;
    PutLe32(bytes, value);
    WriteValue(name, std::move(bytes));
}

} // namespace

// Touching is enough, edges included: with a work area ending at 1920, a left of 1920 passes and
// 1921 fails. A rectangle with right below left or bottom below top is refused.
bool IsRectOnWorkArea(const WinRect& r, const WinRect& work) {
    return r.right >= r.left && r.bottom >= r.top && r.right >= work.left && r.left <= work.right &&
           r.bottom >= work.top && r.top <= work.bottom;
}

CLauncherSettingData::CLauncherSettingData(std::function<WinRect()> work_area)
    : work_area_(std::move(work_area)) {}

uint32_t CLauncherSettingData::GetStartup() {
    return startup_ = ReadSwitch(IDS_STARTUP, true, 1);
}
void CLauncherSettingData::SetStartup(uint32_t value) {
    startup_ = value;
    WriteSwitch(IDS_STARTUP, value);
}

// Read from the user's key alone; 0, the fallback, means the window starts shown.
uint32_t CLauncherSettingData::GetLauncherState() {
    return launcher_state_ = ReadSwitch(IDS_LAUNCHER_STATE, false, 0);
}
void CLauncherSettingData::SetLauncherState(uint32_t value) {
    launcher_state_ = value;
    WriteSwitch(IDS_LAUNCHER_STATE, value);
}

uint32_t CLauncherSettingData::GetShowSysTray() {
    return show_sys_tray_ = ReadSwitch(IDS_SHOW_SYS_TRAY, true, 1);
}
void CLauncherSettingData::SetShowSysTray(uint32_t value) {
    show_sys_tray_ = value;
    WriteSwitch(IDS_SHOW_SYS_TRAY, value);
}

// On failure out is left untouched.
bool CLauncherSettingData::GetPosition(WinRect& out) {
    Key key;
    if (kv::registry::open_key(Hive::current_user, KeyPath(), key) != 0)
        return false;
    const auto bytes = ReadValue(key, IDS_POSITION, 16);
    if (!bytes)
        return false;
    const uint8_t* p = bytes->data();
    // The casts bring back negative coordinates: F8 FF FF FF is -8. The order left, top, right,
    // bottom must match SetPosition.
    WinRect r{int32_t(Le32(p)), int32_t(Le32(p + 4)), int32_t(Le32(p + 8)), int32_t(Le32(p + 12))};
    if (!IsRectOnWorkArea(r.left, r.top, r.right, r.bottom))
        return false;
    out = r;
    return true;
}

void CLauncherSettingData::SetPosition(const WinRect& r) {
    std::vector<uint8_t> bytes;
    for (int32_t v : {r.left, r.top, r.right, r.bottom})
        PutLe32(bytes, uint32_t(v));
    WriteValue(IDS_POSITION, std::move(bytes));
}

bool CLauncherSettingData::IsRectOnWorkArea(int32_t left, int32_t top, int32_t right,
                                            int32_t bottom) const {
    // Without a work area function no rectangle is accepted, so GetPosition fails as well.
    if (!work_area_)
        return false;
    return launcher::IsRectOnWorkArea({left, top, right, bottom}, work_area_());
}

} // namespace launcher
