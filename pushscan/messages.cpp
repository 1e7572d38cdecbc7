/*
 * Loads the program's strings by number and shows its messages through the chosen back end. That
 * choice is shared by the whole process and should be set before the first message, as it decides
 * whether this code writes to standard error itself and whether ending the messages calls the
 * desktop's function.
 */
#include "pushscan/messages.h"

#include <cstdio>

#include "common/locale/locale.h"
#include "platform/ui/prompt.h"
#include "pushscan/push_scan_strings.h"

namespace {

PushScanMessageBackEnd g_back_end = PushScanMessageBackEnd::Console;
// Choosing a back end again without a function clears an earlier one.
void (*g_end_for_good)() = nullptr;

} // namespace

const LocaleProgram& PushScanLocaleProgram() {
    // Built on the first call and then shared, so the returned reference stays valid while the
    // program runs.
    static const LocaleProgram program = LocaleCurrentProgram(kPushScanStrings);
    return program;
}

std::string PushScanString(int id) {
    std::string text;
    LocaleLoadCString(PushScanLocaleProgram(), uint32_t(id), text);
    return text;
}

void SetPushScanMessageBackEnd(PushScanMessageBackEnd back_end, void (*end_for_good)()) {
    g_back_end = back_end;
    g_end_for_good = end_for_good;
}

void EndPushScanMessages() {
    // The console's messages never wait.
    if (g_back_end == PushScanMessageBackEnd::Desktop && g_end_for_good)
        g_end_for_good();
}

void ShowPushScanMessage(int number, bool error_icon) {
    std::string text = PushScanString(number);
    std::string caption = PushScanString(kStrAppName);
    // On a desktop the outcome is also kept on standard error; the console
    // prompt already writes it there and to the system log.
    if (g_back_end == PushScanMessageBackEnd::Desktop) {
        std::fprintf(stderr, "kestrowe: message %d: %s\n", number, text.c_str());
    }
    uint32_t style =
        kv::ui::MB_OK | (error_icon ? kv::ui::MB_ICONERROR : kv::ui::MB_ICONINFORMATION);
    kv::ui::MessageBoxById(nullptr, uint32_t(number), text, caption, style);
}

MenuSettingsNames PushScanSettingsNames() {
    MenuSettingsNames names;
    // An empty string keeps the field's default, so a language file may give only some of the
    // names but cannot blank one.
    auto override_with = [](std::string& field, int id) {
        std::string text = PushScanString(id);
        if (!text.empty()) {
            field = text;
        }
    };
    override_with(names.key, 5000);
    override_with(names.scanType, 5001);
    override_with(names.colorMode, 5002);
    override_with(names.resolution, 5003);
    override_with(names.paperSize, 5004);
    override_with(names.outputFolder, 5005);
    override_with(names.openApplication, 5006);
    return names;
}
