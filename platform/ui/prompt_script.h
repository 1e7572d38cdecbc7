// The scripted back end: prompts answered from a script and logged.
//
// Script format, one rule per line ('#' starts a comment line; "folder" lines
// answer the folder browser, folder_dialog.h, and "file" lines the file
// dialogs, file_dialog.h):
//     <message number or *> <answer>
// where answer is OK, CANCEL, YES, NO, DEFAULT (the prompt's default button)
// or a number. Each prompt takes the first rule not yet used whose number is
// its own or '*'; with no such rule it gets its default answer. Rules are used
// up per process, so "4103 OK" twice answers two prompts 4103.
//
// Dialog rules, used up the same way:
//     text <dialog number> =<text>     the text a text prompt receives
//     text <dialog number> CANCEL      the text prompt is cancelled
//     cancel <dialog number> step <n>  Cancel pressed once step n is shown
//     cancel <dialog number> ms <n>    Cancel pressed n ms after the dialog opened
//
// Log: one line per prompt appended to $KV_PROMPT_LOG, or to
// "<script>.log" when that is unset:
//     <message number>\t<answer>\t<icon>\t<caption>\t<text>
// with the answer as OK, CANCEL, YES or NO and the text on one line (breaks as "\n").
#pragma once

#include <string>
#include <vector>

#include "platform/ui/prompt.h"

namespace kv::ui {

class ScriptedPromptBackend : public PromptBackend {
public:
    // Reads the rules from the script file; an unreadable file gives no rules.
    ScriptedPromptBackend(const std::string& script_path, std::string log_path);
    int Show(const Prompt& p) override;
    std::optional<std::string> ShowText(const TextPrompt& p);
    ScriptedCancel CancelOf(uint32_t dialog_id);
    void LogDialog(uint32_t dialog_id, const std::string& event);

    struct Rule {
        bool any = false;
        uint32_t id = 0;
        int answer = 0; // 0: the default answer
        bool used = false;
    };
    const std::vector<Rule>& rules() const { return rules_; }
    const std::vector<std::string>& errors() const { return errors_; }

private:
    struct DialogRule {
        bool cancel = false; // else a text rule
        uint32_t dialog = 0;
        std::optional<std::string> text;
        int step = -1;
        int ms = -1;
        bool used = false;
    };
    bool ParseDialogRule(const std::string& line);
    void Append(const std::string& line);
    std::vector<DialogRule> dialog_rules_;
    std::vector<Rule> rules_;
    std::vector<std::string> errors_;
    std::string log_path_;
};

const char* AnswerName(int answer);

} // namespace kv::ui
