// CLauncherSettingData: the Launcher's per-user settings in the key store,
// HKCU "Software\Kelo Vekar\Pelvorant M5570 QD\Launcher": "Position" (16
// bytes: left, top, right, bottom, signed 32-bit little-endian), "Startup",
// "LauncherState" and "ShowSysTray" (4 bytes each). Values are read by
// size, whatever type they were stored with, and written as REG_BINARY.
// "Startup" and "ShowSysTray" come from the same path under HKLM when the
// user has no key of their own. Every operation opens the key itself;
// failures fall back to the defaults, and failed writes are lost silently.
#pragma once

#include <cstdint>
#include <functional>

namespace launcher {

// A Windows rectangle: right and bottom lie just outside it.
struct WinRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const WinRect&) const = default;
};

// True when r is well formed and overlaps or touches work.
bool IsRectOnWorkArea(const WinRect& r, const WinRect& work);

class CLauncherSettingData {
public:
    // work_area gives the primary display's client area (the desktop less
    // its panels) when a position is checked.
    explicit CLauncherSettingData(std::function<WinRect()> work_area = {});

    uint32_t GetStartup();
    void SetStartup(uint32_t value);
    uint32_t GetLauncherState();
    void SetLauncherState(uint32_t value);
    uint32_t GetShowSysTray();
    void SetShowSysTray(uint32_t value);
    // True when a usable position was stored (16 bytes at most, on the work
    // area); then out holds it.
    bool GetPosition(WinRect& out);
    void SetPosition(const WinRect& r);

    bool IsRectOnWorkArea(int32_t left, int32_t top, int32_t right, int32_t bottom) const;

private:
    std::function<WinRect()> work_area_;
    uint32_t startup_ = 1;
    uint32_t launcher_state_ = 0;
    uint32_t show_sys_tray_ = 1;
};

} // namespace launcher
