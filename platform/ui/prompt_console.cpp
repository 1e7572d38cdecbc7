/*
 * Turns a prompt into one line of text, sends it to stderr and syslog, and returns the default
 * answer at once, since nobody can be asked.
 */
#include "platform/ui/prompt_console.h"

#include <syslog.h>

#include <cstdio>

namespace kv::ui {

std::string FlattenText(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // The '\r' of a "\r\n" pair is dropped and its '\n' writes the break, so the pair gives
        // one "\n" and not two; a lone '\r' still counts as a break.
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        if (c == '\r' || c == '\n')
            out += "\\n";
        else if (c == '\t')
            out.push_back(' ');
        else
            out.push_back(c);
    }
    return out;
}

int ConsolePromptBackend::Show(const Prompt& p) {
    std::string line =
        p.caption + " [#" + std::to_string(p.message_id) + "]: " + FlattenText(p.text);
    fprintf(stderr, "%s\n", line.c_str());
    int priority = p.icon == Icon::error     ? LOG_ERR
                   : p.icon == Icon::warning ? LOG_WARNING
                                             : LOG_NOTICE;
    syslog(LOG_USER | priority, "%s", line.c_str());
    return DefaultAnswer(p);
}

} // namespace kv::ui
