// The Launcher's resource numbers: strings, commands, controls, pictures.
#pragma once

#include <cstdint>

namespace launcher {

// Strings.
inline constexpr uint32_t IDS_VERSION = 1;            // "Version %s"
inline constexpr uint32_t IDS_PUSHSCAN_VALUE = 2;     // "WYRNAME"
inline constexpr uint32_t IDS_PROGRAM_NAME = 3;       // "Launcher"
inline constexpr uint32_t IDS_APP_TITLE = 57344;      // message box caption
inline constexpr uint32_t IDS_EDITOR_CAPTION = 57348; // under button 1002
inline constexpr uint32_t IDS_PUSHSCAN_CAPTION = 57349;
inline constexpr uint32_t IDS_WINDOW_TITLE = 57357;
inline constexpr uint32_t IDS_SETTINGS_KEY = 57358;
inline constexpr uint32_t IDS_POSITION = 57359;
inline constexpr uint32_t IDS_CLASS_NAME = 57360;
inline constexpr uint32_t IDS_TASKBAR_CREATED = 57361;
inline constexpr uint32_t IDS_STARTUP = 57362;
inline constexpr uint32_t IDS_LAUNCHER_STATE = 57363;
inline constexpr uint32_t IDS_LOGON_SWITCH = 57364; // "/s"
inline constexpr uint32_t IDS_TRAY_TIP = 57365;
inline constexpr uint32_t IDS_SHOW_SYS_TRAY = 57368;
inline constexpr uint32_t IDS_PROGRAMS_KEY = 57369;
inline constexpr uint32_t IDS_EDITOR_VALUE = 57370; // "VYDNAME"
inline constexpr uint32_t IDS_CANNOT_START = 57371;
inline constexpr uint32_t IDS_EDITOR_TIP = 57372;
inline constexpr uint32_t IDS_PUSHSCAN_TIP = 57373;
inline constexpr uint32_t IDS_WEB_SITE = 57375;

// Dialogs and menus.
inline constexpr uint32_t IDD_LAUNCHER = 102;
inline constexpr uint32_t IDR_TRAY_MENU = 185;
inline constexpr uint32_t IDD_SETTINGS = 187;
inline constexpr uint32_t IDD_ABOUT = 188;

// Pictures.
inline constexpr uint32_t IDI_PROGRAM = 128;
inline constexpr uint32_t IDB_BACKGROUND = 129;
inline constexpr uint32_t IDB_EDITOR_IDLE = 151;
inline constexpr uint32_t IDB_EDITOR_PRESSED = 152;
inline constexpr uint32_t IDB_EDITOR_LIT = 153;
inline constexpr uint32_t IDB_PUSHSCAN_PRESSED = 157;
inline constexpr uint32_t IDB_PUSHSCAN_LIT = 158;
inline constexpr uint32_t IDB_PUSHSCAN_IDLE = 159;
inline constexpr uint32_t IDI_LOGO = 189;

// Controls and commands.
inline constexpr int IDC_OK = 1;
inline constexpr int IDC_CANCEL = 2;
inline constexpr int IDC_EDITOR_BUTTON = 1002;
inline constexpr int IDC_PUSHSCAN_BUTTON = 1003;
inline constexpr int IDC_STARTUP = 1017;
inline constexpr int IDC_LOGO = 1018;
inline constexpr int IDC_PRODUCT = 1019;
inline constexpr int IDC_PROGRAM = 1020;
inline constexpr int IDC_VERSION = 1021;
inline constexpr int IDC_LAUNCHER_STATE = 1023;
inline constexpr int IDC_SHOW_SYS_TRAY = 1024;
inline constexpr int IDC_WEB_SITE = 1025;
inline constexpr int ID_OPEN_LAUNCHER = 32771;
inline constexpr int ID_SETTINGS = 32772;
inline constexpr int ID_EXIT = 32774;
inline constexpr int ID_START_EDITOR = 32776;
inline constexpr int ID_START_PUSHSCAN = 32777;
inline constexpr int ID_ABOUT = 32780;

// The window's messages, by their Windows numbers; on this system they
// arrive as the instance socket's commands (LAUNCHER_MSG_SHOW as "raise",
// LAUNCHER_MSG_EXIT as "close") and as tray-icon events.
inline constexpr uint32_t LAUNCHER_MSG_TRAY = 1124;
inline constexpr uint32_t LAUNCHER_MSG_SHOW = 1125;
inline constexpr uint32_t LAUNCHER_MSG_EXIT = 0x8500;

// The single-instance lock: a fixed text, the same in every language.
inline constexpr const char* kLauncherMutexName = "Kelo Vekar Pelvorant M5570 QD Launcher";

} // namespace launcher
