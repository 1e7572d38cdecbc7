/*
 * Reads one kind of answer out of a prompt script, and finds and appends to the log. Nothing is
 * remembered between calls, so using answers up is left to the caller.
 */
#include "platform/ui/script_lines.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace kv::ui {

std::vector<std::string> ScriptLineAnswers(const std::string& script, const std::string& words) {
    std::vector<std::string> answers;
    std::ifstream in(script);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The words must end the line or be followed by a blank: for "file save", the line "file
        // save CANCEL" gives "CANCEL", while "file saved x" is passed over.
        if (line.rfind(words, 0) != 0 || (line.size() > words.size() && line[words.size()] != ' '))
            continue;
        answers.push_back(line.size() > words.size() + 1 ? line.substr(words.size() + 1) : "");
    }
    return answers;
}

std::string ScriptLogPath(const std::string& script) {
    const char* log = getenv("KV_PROMPT_LOG");
    return log && *log ? std::string(log) : script + ".log";
}

void AppendScriptLog(const std::string& log, const std::string& line) {
    const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size()))
        fprintf(stderr, "prompt script: log %s not written\n", log.c_str());
    if (fd >= 0)
        close(fd);
}

} // namespace kv::ui
