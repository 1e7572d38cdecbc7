/*
 * Reads a prompt script once, in the constructor, into two lists: rules for message prompts, and
 * rules for text prompts and cancels. Show, ShowText and CancelOf walk their list from the top,
 * take the first unused match and mark it used, so the order of the script's lines and the order
 * of the calls together decide the answers. Show and ShowText log the outcome before they return;
 * CancelOf logs nothing, and LogDialog writes the event its caller passes. Malformed lines are
 * collected and reported, and the other lines still count.
 */
#include "platform/ui/prompt_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/ascii.h"
#include "platform/ui/prompt_console.h"

namespace kv::ui {

namespace {

// Returns 0 both for DEFAULT and for a word it does not know, so callers have to look at ok to
// tell the two apart.
int ParseAnswer(const std::string& word, bool& ok) {
    ok = true;
    const std::string w = kv::ascii_upper(word);
    if (w == "OK")
        return IDOK;
    if (w == "CANCEL")
        return IDCANCEL;
    if (w == "YES")
        return IDYES;
    if (w == "NO")
        return IDNO;
    if (w == "DEFAULT")
        return 0;
    char* end = nullptr;
    long n = strtol(w.c_str(), &end, 10);
    // The whole word must be a number and one of these four codes: for "1x" strtol stops at the
    // 'x', *end is not 0 and the word is refused.
    if (!w.empty() && *end == 0 && (n == IDOK || n == IDCANCEL || n == IDYES || n == IDNO))
        return int(n);
    ok = false;
    return 0;
}

const char* IconName(Icon i) {
    switch (i) {
    case Icon::error:
        return "error";
    case Icon::warning:
        return "warning";
    case Icon::information:
        return "information";
    case Icon::question:
        return "question";
    case Icon::none:
        break;
    }
    return "none";
}

bool Offers(Buttons b, int answer) {
    for (int i = 0; i < 3; ++i)
        if (AnswerOfButton(b, i) == answer)
            return true;
    return false;
}

} // namespace

const char* AnswerName(int answer) {
    switch (answer) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "CANCEL";
    case IDYES:
        return "YES";
    case IDNO:
        return "NO";
    }
    return "?";
}

ScriptedPromptBackend::ScriptedPromptBackend(const std::string& script_path, std::string log_path)
    : log_path_(std::move(log_path)) {
    std::ifstream in(script_path);
    if (!in)
        errors_.push_back(script_path + ": cannot be read");
    std::string line;
    int lineno = 0;
    while (std::getline(in, line)) {
        ++lineno;
        std::istringstream ls(line);
        std::string id, answer, extra;
        // A blank line yields no word and is skipped before id[0] is looked at.
        if (!(ls >> id) || id[0] == '#')
            continue;
        // The whole line is handed over, not the words read so far, because the text after '=' may
        // hold blanks.
        if (id == "text" || id == "cancel") {
            if (!ParseDialogRule(line))
                errors_.push_back(script_path + ":" + std::to_string(lineno) +
                                  ": not a rule: " + line);
            continue;
        }
        if (id == "folder" || id == "file")
            continue; // the folder browser's and file dialogs' answers (folder_dialog.h,
                      // file_dialog.h)
        Rule r;
        // Exactly two words make a rule: "4103 OK" passes, while "4103" and "4103 OK now" do not.
        bool ok = static_cast<bool>(ls >> answer) && !(ls >> extra);
        if (ok && id == "*") {
            r.any = true;
        } else if (ok) {
            char* end = nullptr;
            unsigned long n = strtoul(id.c_str(), &end, 10);
            // The bound comes before the cast: where long has 64 bits, 4294967296 would otherwise
            // turn into 0 and answer the wrong prompt.
            ok = *end == 0 && n <= 0xFFFFFFFFul;
            r.id = uint32_t(n);
        }
        if (ok)
            r.answer = ParseAnswer(answer, ok);
        if (!ok) {
            errors_.push_back(script_path + ":" + std::to_string(lineno) + ": not a rule: " + line);
            continue;
        }
        rules_.push_back(r);
    }
    for (const auto& e : errors_)
        fprintf(stderr, "prompt script: %s\n", e.c_str());
}

int ScriptedPromptBackend::Show(const Prompt& p) {
    int answer = DefaultAnswer(p);
    for (auto& r : rules_) {
        if (r.used || !(r.any || r.id == p.message_id))
            continue;
        // The rule is used up even if its answer is then not offered: YES for an OK-only prompt
        // gives the default, and the next such prompt goes on to the next rule.
        r.used = true;
        // An answer the prompt has no button for is not given: the default is.
        if (r.answer && Offers(p.buttons, r.answer))
            answer = r.answer;
        break;
    }
    Append(std::to_string(p.message_id) + "\t" + AnswerName(answer) + "\t" + IconName(p.icon) +
           "\t" + FlattenText(p.caption) + "\t" + FlattenText(p.text) + "\n");
    return answer;
}

bool ScriptedPromptBackend::ParseDialogRule(const std::string& line) {
    std::istringstream ls(line);
    std::string kind, dialog, a, b, extra;
    ls >> kind >> dialog >> a;
    char* end = nullptr;
    const unsigned long n = strtoul(dialog.c_str(), &end, 10);
    if (dialog.empty() || *end != 0 || a.empty())
        return false;
    DialogRule r;
    r.dialog = uint32_t(n);
    if (kind == "text") {
        r.cancel = false;
        if (a[0] == '=') {
            // The text runs to the end of the line, blanks included.
            const size_t at = line.find('=');
            // The words before it hold no '=', so the first one in the line starts the text: "text
            // 7 =a=b" gives "a=b". A bare "=" gives an empty text, which is still an answer,
            // whereas CANCEL leaves r.text unset.
            r.text = line.substr(at + 1);
        } else if (a != "CANCEL" && a != "cancel") {
            return false;
        }
    } else {
        r.cancel = true;
        if (!(ls >> b) || (ls >> extra))
            return false;
        const long v = strtol(b.c_str(), &end, 10);
        // The upper bound also keeps the casts to int below from losing anything; -1 stays free to
        // mean that a step or a time was not given.
        if (*end != 0 || v < 0 || v > 1000000)
            return false;
        if (a == "step")
            r.step = int(v);
        else if (a == "ms")
            r.ms = int(v);
        else
            return false;
    }
    dialog_rules_.push_back(r);
    return true;
}

// An empty optional means cancelled, whether a CANCEL rule matched or no rule was left.
std::optional<std::string> ScriptedPromptBackend::ShowText(const TextPrompt& p) {
    std::optional<std::string> answer;
    for (auto& r : dialog_rules_) {
        if (r.used || r.cancel || r.dialog != p.dialog_id)
            continue;
        r.used = true;
        answer = r.text;
        break;
    }
    // The entered text is not logged: it is a passcode.
    Append(std::to_string(p.dialog_id) + "\t" + (answer ? "OK" : "CANCEL") + "\ttext\t\t" +
           FlattenText(p.text) + "\n");
    return answer;
}

ScriptedCancel ScriptedPromptBackend::CancelOf(uint32_t dialog_id) {
    for (auto& r : dialog_rules_) {
        if (r.used || !r.cancel || r.dialog != dialog_id)
            continue;
        r.used = true;
        // One rule sets either step or ms, so the other is still -1 here.
        return {r.step, r.ms};
    }
    return {};
}

void ScriptedPromptBackend::LogDialog(uint32_t dialog_id, const std::string& event) {
    Append(std::to_string(dialog_id) + "\t" + FlattenText(event) + "\n");
}

void ScriptedPromptBackend::Append(const std::string& line) {
    // The log is opened anew for each line and created readable by its owner only. A failure is
    // reported on stderr and does not change the answer given to the prompt.
    int fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // One write per line, so that several processes' lines never mix.
        if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
            fprintf(stderr, "prompt script: log %s not written\n", log_path_.c_str());
        close(fd);
    } else {
        fprintf(stderr, "prompt script: log %s cannot be opened\n", log_path_.c_str());
    }
}

} // namespace kv::ui
