// The numbers of the editor's windows beyond the document's commands
// (doc_command_ids.h): the frame's, the views' and the application's
// commands, the resources by number, the controls and the help contexts.
#pragma once

#include <cstdint>

// wxWidgets takes menu and tool ids below 32767 only, and the commands are
// numbered 32771 and above: the windows carry every command number less
// kWxIdOffset (32771 is 2771) and turn it back before routing it.
inline constexpr int kWxIdOffset = 30000;
constexpr int WxId(int command) {
    return command >= 32767 ? command - kWxIdOffset : command;
}
constexpr int CommandOf(int wx_id) {
    return wx_id >= 32767 - kWxIdOffset && wx_id < 32767 ? wx_id + kWxIdOffset : wx_id;
}

namespace ui_cmd {

inline constexpr int kToolbarStandard = 32785; // View > Toolbar > Standard
inline constexpr int kToolbarSearch = 32786;   // View > Toolbar > Search
inline constexpr int kTreeNewEntry = 32825;    // the tree's New Entry of its last menu
inline constexpr int kTreeNewGroup = 32826;    // the tree's New Group of its last menu
inline constexpr int kPlaceholder = 32860;     // where a "New" menu is put
inline constexpr int kSelectAll = 57642;       // Edit > Select All
inline constexpr int kAppAbout = 57664;        // Help > About
inline constexpr int kAppExit = 57665;         // File > Exit
inline constexpr int kHelp = 57670;            // Help > Help (F1)
inline constexpr int kViewStatusBar = 59393;   // View > Status Bar

} // namespace ui_cmd

namespace ui_res {

inline constexpr uint32_t kMainMenu = 128;
inline constexpr uint32_t kToolbar = 128;
inline constexpr uint32_t kAppIcon = 128;
inline constexpr uint32_t kSearchBar = 128; // the search bar's template
inline constexpr uint32_t kAboutDialog = 100;
inline constexpr uint32_t kSaveMenu = 138; // drop-down of Save All
inline constexpr uint32_t kNewPrinterMenu = 139;
inline constexpr uint32_t kNewPcFaxMenu = 140;
inline constexpr uint32_t kDummyMenu = 143;
inline constexpr uint32_t kNewPrinterSource = 174;
inline constexpr uint32_t kNewTarget = 175;
inline constexpr uint32_t kTreeMenu = 177;
inline constexpr uint32_t kTreeEmailMenu = 178;
inline constexpr uint32_t kServerMenu = 179;
inline constexpr uint32_t kNewPcFaxSource = 180;
inline constexpr uint32_t kEmptyListMenu = 171; // the list's menu with nothing selected
inline constexpr uint32_t kRowsMenu = 172;      // the list's menu for selected rows
inline constexpr uint32_t kAboutIcon = 147;
inline constexpr uint32_t kAscendingIcon = 182;
inline constexpr uint32_t kDescendingIcon = 181;
inline constexpr uint32_t kTypeHeaderBitmap = 161;
inline constexpr uint32_t kGroupHeaderBitmap = 162;
inline constexpr uint32_t kGroupIcon = 154;
inline constexpr uint32_t kDropCursor = 105;
inline constexpr uint32_t kNoDropCursor = 106;

} // namespace ui_res

namespace ui_string {

inline constexpr uint32_t kWebAddress = 103;
inline constexpr uint32_t kNoDevice = 115; // the list's notice before the device was read
inline constexpr uint32_t kAddressId = 124;
inline constexpr uint32_t kSpeedDial = 125;
inline constexpr uint32_t kDocTemplate = 128; // its first line is the window title
inline constexpr uint32_t kProductName = 137;
inline constexpr uint32_t kCaption = 57344;
inline constexpr uint32_t kTreeTitleBase = 61204; // + category - 1
inline constexpr uint32_t kVersion = 61244;       // "Version %s"
inline constexpr uint32_t kGroupName = 61247;
inline constexpr uint32_t kMemberOf = 61263;
inline constexpr uint32_t kMembers = 61264;
inline constexpr uint32_t kEntryCount = 61271;
inline constexpr uint32_t kFileName = 61272;
inline constexpr uint32_t kNewFile = 61273;
inline constexpr uint32_t kCurrentMembership = 61269; // the list menu's group submenu
inline constexpr uint32_t kGroupCount = 61302;
inline constexpr uint32_t kGroupMark = 61350;
inline constexpr uint32_t kTypeIndent = 61351; // three blanks before every type text

} // namespace ui_string

// Controls of the templates and of the panes.
namespace ui_ctl {

inline constexpr int kAboutIcon = 1013;
inline constexpr int kAboutProduct = 1014;
inline constexpr int kAboutProgram = 1015;
inline constexpr int kAboutVersion = 1016;
inline constexpr int kAboutWeb = 1097;
inline constexpr int kSearchLabel = 1000;
inline constexpr int kSearchText = 1001;
inline constexpr int kStatusBar = 59393;
inline constexpr int kToolbar = 59392;
inline constexpr int kSearchBar = 59397;
inline constexpr int kDetailSeparator = 1000; // in the detail pane
inline constexpr int kDetailFirstField = 1001;
inline constexpr int kNotice = 0xFFFF; // the list's no-device notice

} // namespace ui_ctl

// Help context numbers of the book's [MAP].
namespace ui_help {

inline constexpr uint32_t kFirstDialog = 1000;
inline constexpr uint32_t kMainWindow = 1014;

} // namespace ui_help
