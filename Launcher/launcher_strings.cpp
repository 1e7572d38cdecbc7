// The Launcher's built-in resources (English, 1033): the string table here,
// the dialogs, the menu and the pictures from res/.
#include "Launcher/launcher_resources.h"

#include "Launcher/launcher_ids.h"

namespace launcher {

namespace {

using kv::ui::DialogResource;
using kv::ui::ImageResource;
using kv::ui::StringEntry;
using kv::ui::StringTable;

// Some entries are names the code works with, not text for the user. ReadProgramPath takes its key
// and value names from here and the command line its switch, so editing one of these changes what
// is looked up or accepted.
constexpr StringEntry kStrings1033[] = {
    {IDS_VERSION, u"Version %s"},
    {IDS_PUSHSCAN_VALUE, u"WYRNAME"},
    {IDS_PROGRAM_NAME, u"Launcher"},
    {IDS_APP_TITLE, u"Kelo Vekar Pelvorant M5570 QD"},
    {IDS_EDITOR_CAPTION, u"Brindlecote"},
    {IDS_PUSHSCAN_CAPTION, u"Vantorel"},
    {IDS_WINDOW_TITLE, u"Pelvorant M5570 QD"},
    {IDS_SETTINGS_KEY, u"Software\\Kelo Vekar\\Pelvorant M5570 QD\\Launcher"},
    {IDS_POSITION, u"Position"},
    {IDS_CLASS_NAME, u"PELVORANT_M5570_QD_LAUNCHER"},
    {IDS_TASKBAR_CREATED, u"TaskbarCreated"},
    {IDS_STARTUP, u"Startup"},
    {IDS_LAUNCHER_STATE, u"LauncherState"},
    {IDS_LOGON_SWITCH, u"/s"},
    {IDS_TRAY_TIP, u"Kelo Vekar Pelvorant M5570 QD Launcher"},
    {IDS_SHOW_SYS_TRAY, u"ShowSysTray"},
    {IDS_PROGRAMS_KEY, u"Software\\Kelo Vekar\\Brindlecote\\HOLNIX"},
    {IDS_EDITOR_VALUE, u"VYDNAME"},
    {IDS_CANNOT_START, u"Cannot start application.\nApplication has not been installed or the "
                       u"file has been moved to another location."},
    {IDS_EDITOR_TIP, u"Brindlecote"},
    {IDS_PUSHSCAN_TIP, u"Vantorel"},
    {IDS_WEB_SITE, u"https://www.kelovekar.example/"},
};

constexpr StringTable kTables[] = {{1033, kStrings1033}};

// The .inc file is pasted between the braces, so it may hold nothing but comma-separated
// initialisers for the array.
constexpr DialogResource kDialogs[] = {
#include "launcher_builtin_dialogs.inc"
};
constexpr DialogResource kMenus[] = {
#include "launcher_builtin_menus.inc"
};
constexpr ImageResource kImages[] = {
#include "launcher_builtin_images.inc"
};

} // namespace

// The object is a compile-time constant with static storage, as are the arrays behind it, so the
// reference stays good for the whole run. Dialogs and menus share one element type: swapping those
// two arguments would still compile.
const kv::ui::CLangResources& LauncherBuiltinResources() {
    static constexpr kv::ui::CLangResources resources{kTables, kDialogs, kImages, kMenus};
    return resources;
}

} // namespace launcher
