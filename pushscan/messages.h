// The push-scan program's user messages and the strings it loads by number.
#pragma once

#include <string>

#include "common/locale/locale.h"
#include "common/settings/menu_settings.h"

inline constexpr int kStrAppName = 1000;      // caption and launch-application name
inline constexpr int kStrProductName = 6000;  // the data source's product name
inline constexpr int kStrManufacturer = 6001; // the TWAIN identity's manufacturer

inline constexpr int kMsgNoScanDriver = 4001;
inline constexpr int kMsgNoOutputFolder = 4100;
inline constexpr int kMsgPrepareFailed = 4101;
inline constexpr int kMsgImportFailed = 4102;
inline constexpr int kMsgExportFailed = 4103;
inline constexpr int kMsgJpegImageType = 4104;
inline constexpr int kMsgSaverFailed = 4105;
inline constexpr int kMsgOpenFailed = 4106;
inline constexpr int kMsgNotSupported = 4107;
inline constexpr int kMsgSettingsFailed = 4108;

enum class PushScanMessageBackEnd {
    Desktop, // real message boxes
    Console, // standard error and the system log: a button daemon has no display
};
// end_for_good: on a desktop, the message windows' way to answer the one
// open now and every later one at once (the desktop module's).
void SetPushScanMessageBackEnd(PushScanMessageBackEnd back_end, void (*end_for_good)() = nullptr);

// The event is ending at a signal's request and waits for nobody: the
// message window open now is taken as answered with its default (OK), and
// a message shown later is answered so at once; standard error still has
// each. On the dialog's thread.
void EndPushScanMessages();

// Shows message `number` with the caption of string 1000. Every message also
// goes to standard error, so the outcome of an event is always on record.
void ShowPushScanMessage(int number, bool error_icon);

// The program as the language-file loader knows it, and its strings by number.
const LocaleProgram& PushScanLocaleProgram();
std::string PushScanString(int id);

// The settings' key and value names, as the language file may give them.
MenuSettingsNames PushScanSettingsNames();
