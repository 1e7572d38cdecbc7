// User prompts (message boxes) behind one interface with three back ends:
//   scripted  KV_PROMPT_SCRIPT names a script file: every prompt is logged and
//             answered from the script (see prompt_script.h for the format);
//   wx        wxMessageDialog, installed by GUI programs (prompt_wx.h, library
//             kv_ui_wx) and used while wx runs and a display is available;
//   console   otherwise: the prompt goes to stderr and syslog and gets its
//             default answer.
// Every prompt carries the number of its text in the string table, so that
// tests and logs name prompts by number.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace kv::ui {

enum class Buttons { ok, ok_cancel, yes_no, yes_no_cancel };
enum class Icon { none, error, warning, information, question };

// Answers, with the Windows numbers.
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// MessageBox style bits the programs use.
inline constexpr uint32_t MB_OK = 0x0;
inline constexpr uint32_t MB_OKCANCEL = 0x1;
inline constexpr uint32_t MB_YESNOCANCEL = 0x3;
inline constexpr uint32_t MB_YESNO = 0x4;
inline constexpr uint32_t MB_ICONERROR = 0x10;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONWARNING = 0x30;
inline constexpr uint32_t MB_ICONINFORMATION = 0x40;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;

struct Prompt {
    uint32_t message_id = 0; // string-table number of the text; 0 when it has none
    std::string text;        // UTF-8; "\r\n" or "\n" break lines
    std::string caption;
    Buttons buttons = Buttons::ok;
    Icon icon = Icon::none;
    int default_button = 0; // 0, 1 or 2: which button is the default
    void* owner = nullptr;  // the parent window (a wxWindow*), or null
};

// The buttons' answers in order, and the default one.
int AnswerOfButton(Buttons b, int index);
int DefaultAnswer(const Prompt& p);

// Builds a Prompt from MessageBox style bits.
Prompt MakePrompt(uint32_t message_id, std::string text, std::string caption, uint32_t style,
                  void* owner = nullptr);

class PromptBackend {
public:
    virtual ~PromptBackend() = default;
    // Shows the prompt and returns the answer (IDOK, IDCANCEL, IDYES, IDNO).
    virtual int Show(const Prompt& p) = 0;
};

// Shows through the back end chosen as described above.
int ShowPrompt(const Prompt& p);

// MessageBoxA with the text's string number: ShowPrompt(MakePrompt(...)).
int MessageBoxById(void* owner, uint32_t message_id, const std::string& text,
                   const std::string& caption, uint32_t style);

// The GUI back end (the wx one); null removes it. Returns the previous one.
std::unique_ptr<PromptBackend> SetGuiPromptBackend(std::unique_ptr<PromptBackend> b);
// Installs b unless a GUI back end is already there (the program's own
// stays); true when b was installed.
bool SetGuiPromptBackendIfNone(std::unique_ptr<PromptBackend> b);

// True while KV_PROMPT_SCRIPT names a script: dialogs then ask it, not a window.
bool PromptScriptActive();

// A dialog that asks for one line of text (a passcode), by its dialog number.
struct TextPrompt {
    uint32_t dialog_id = 0;
    std::string text; // the dialog's prompt, UTF-8
};
// Under a script: the rule's text, or nullopt for Cancel (and when no rule
// is left). Without a script nobody can answer: nullopt.
std::optional<std::string> ShowTextPrompt(const TextPrompt& p);

// When a script presses Cancel in a progress dialog: at a step, or once
// this many milliseconds have passed since the dialog opened; -1 for never.
struct ScriptedCancel {
    int step = -1;
    int ms = -1;
};
ScriptedCancel ScriptedCancelOf(uint32_t dialog_id);

// Appends "<dialog>\t<event>" to the script's log when a script runs, so
// that windowless dialogs leave a record of what they showed.
void LogScriptedDialog(uint32_t dialog_id, const std::string& event);

} // namespace kv::ui
