/*
 * Turns message-box requests into prompts and sends each to a back end. MakePrompt decodes the
 * style bits, then ShowPrompt tries the scripted back end, the installed GUI one and the console,
 * in that order. Text prompts, scripted cancels and dialog logging consult the script alone and
 * give an empty result or do nothing without one. The installed back ends are shared by all
 * callers under g_mutex.
 */
#include "platform/ui/prompt.h"

#include <cstdlib>
#include <mutex>

#include "platform/ui/prompt_console.h"
#include "platform/ui/prompt_script.h"

namespace kv::ui {

namespace {

std::mutex g_mutex;
std::unique_ptr<PromptBackend> g_gui;
std::unique_ptr<ScriptedPromptBackend> g_script;
// The path g_script was built from, kept so that Script() notices when the variable names another
// file.
std::string g_script_path;

} // namespace

// An index outside the button set falls back to the first button: index 2 with yes_no gives IDYES.
int AnswerOfButton(Buttons b, int index) {
    static constexpr int kOk[] = {IDOK};
    static constexpr int kOkCancel[] = {IDOK, IDCANCEL};
    static constexpr int kYesNo[] = {IDYES, IDNO};
    static constexpr int kYesNoCancel[] = {IDYES, IDNO, IDCANCEL};
    switch (b) {
    case Buttons::ok:
        return kOk[0];
    case Buttons::ok_cancel:
        return kOkCancel[index >= 0 && index < 2 ? index : 0];
    case Buttons::yes_no:
        return kYesNo[index >= 0 && index < 2 ? index : 0];
    case Buttons::yes_no_cancel:
        return kYesNoCancel[index >= 0 && index < 3 ? index : 0];
    }
    return IDOK;
}

int DefaultAnswer(const Prompt& p) {
    return AnswerOfButton(p.buttons, p.default_button);
}

Prompt MakePrompt(uint32_t message_id, std::string text, std::string caption, uint32_t style,
                  void* owner) {
    Prompt p;
    p.message_id = message_id;
    p.text = std::move(text);
    p.caption = std::move(caption);
    p.owner = owner;
    // The low four bits are one value, not separate flags. Style 0x124 splits into 0x4 (yes_no),
    // 0x20 (question) and 0x100 (default button 1), so DefaultAnswer gives IDNO.
    switch (style & 0xF) {
    case MB_OKCANCEL:
        p.buttons = Buttons::ok_cancel;
        break;
    case MB_YESNOCANCEL:
        p.buttons = Buttons::yes_no_cancel;
        break;
    case MB_YESNO:
        p.buttons = Buttons::yes_no;
        break;
    default:
        p.buttons = Buttons::ok;
    }
    switch (style & 0xF0) {
    case MB_ICONERROR:
        p.icon = Icon::error;
        break;
    case MB_ICONQUESTION:
        p.icon = Icon::question;
        break;
    case MB_ICONWARNING:
        p.icon = Icon::warning;
        break;
    case MB_ICONINFORMATION:
        p.icon = Icon::information;
        break;
    default:
        p.icon = Icon::none;
    }
    // With both default bits set, the third button wins.
    p.default_button = (style & MB_DEFBUTTON3) ? 2 : (style & MB_DEFBUTTON2) ? 1 : 0;
    return p;
}

// The scripted back end while KV_PROMPT_SCRIPT names a script (call under g_mutex).
static ScriptedPromptBackend* Script() {
    const char* script = getenv("KV_PROMPT_SCRIPT");
    if (!script || !*script)
        return nullptr;
    // The same path keeps the existing back end and whatever state it holds; a new path replaces
    // it, which ends the life of pointers returned earlier. KV_PROMPT_LOG is read only here, so
    // changing it alone has no effect.
    if (!g_script || g_script_path != script) {
        const char* log = getenv("KV_PROMPT_LOG");
        g_script = std::make_unique<ScriptedPromptBackend>(
            script, log && *log ? std::string(log) : std::string(script) + ".log");
        g_script_path = script;
    }
    return g_script.get();
}

int ShowPrompt(const Prompt& p) {
    PromptBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (ScriptedPromptBackend* script = Script())
            return script->Show(p); // keeps the rules' use under the lock
        backend = g_gui.get();
    }
    // The GUI back end runs its own modal loop: no lock held meanwhile.
    if (backend)
        return backend->Show(p);
    ConsolePromptBackend console;
    return console.Show(p);
}

int MessageBoxById(void* owner, uint32_t message_id, const std::string& text,
                   const std::string& caption, uint32_t style) {
    return ShowPrompt(MakePrompt(message_id, text, caption, style, owner));
}

bool PromptScriptActive() {
    const char* script = getenv("KV_PROMPT_SCRIPT");
    return script && *script;
}

std::optional<std::string> ShowTextPrompt(const TextPrompt& p) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ScriptedPromptBackend* script = Script())
        return script->ShowText(p);
    return std::nullopt;
}

ScriptedCancel ScriptedCancelOf(uint32_t dialog_id) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ScriptedPromptBackend* script = Script())
        return script->CancelOf(dialog_id);
    // Both fields stay -1, which means never cancel.
    return {};
}

void LogScriptedDialog(uint32_t dialog_id, const std::string& event) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (ScriptedPromptBackend* script = Script())
        script->LogDialog(dialog_id, event);
}

std::unique_ptr<PromptBackend> SetGuiPromptBackend(std::unique_ptr<PromptBackend> b) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_gui, b);
    // The previous back end leaves through b, so the lock is released before the caller can
    // destroy it.
    return b;
}

bool SetGuiPromptBackendIfNone(std::unique_ptr<PromptBackend> b) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Test and install share one lock, so two callers cannot both succeed.
    if (g_gui)
        return false;
    g_gui = std::move(b);
    return true;
}

} // namespace kv::ui
