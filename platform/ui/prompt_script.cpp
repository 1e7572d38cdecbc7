#include "platform/ui/prompt_script.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/ui/prompt_console.h"

namespace kv::ui {

namespace {

int ParseAnswer(const std::string& word, bool& ok) {
    ok = true;
    std::string w;
    for (char c : word)
        w.push_back(c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c);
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
        if (!(ls >> id) || id[0] == '#')
            continue;
        if (id == "folder")
            continue; // the folder browser's answers (folder_dialog.h)
        Rule r;
        bool ok = static_cast<bool>(ls >> answer) && !(ls >> extra);
        if (ok && id == "*") {
            r.any = true;
        } else if (ok) {
            char* end = nullptr;
            unsigned long n = strtoul(id.c_str(), &end, 10);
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
        r.used = true;
        // An answer the prompt has no button for is not given: the default is.
        if (r.answer && Offers(p.buttons, r.answer))
            answer = r.answer;
        break;
    }
    std::string line = std::to_string(p.message_id) + "\t" + AnswerName(answer) + "\t" +
                       IconName(p.icon) + "\t" + FlattenText(p.caption) + "\t" +
                       FlattenText(p.text) + "\n";
    int fd = open(log_path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        // One write per line, so that several processes' lines never mix.
        if (write(fd, line.data(), line.size()) != ssize_t(line.size()))
            fprintf(stderr, "prompt script: log %s not written\n", log_path_.c_str());
        close(fd);
    } else {
        fprintf(stderr, "prompt script: log %s cannot be opened\n", log_path_.c_str());
    }
    return answer;
}

} // namespace kv::ui
