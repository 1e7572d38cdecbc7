// What the scripted dialogs share: the answers of one kind of line of a
// prompt script and the log every scripted dialog appends to.
#pragma once

#include <string>
#include <vector>

namespace kv::ui {

// The answers of the script's lines that begin with words ("folder",
// "file save"): the rest of each such line after one blank ("" for none),
// in order. An unreadable script has none.
std::vector<std::string> ScriptLineAnswers(const std::string& script, const std::string& words);

// Where the scripted dialogs log: $KV_PROMPT_LOG, else "<script>.log".
std::string ScriptLogPath(const std::string& script);

// Appends line (ending in "\n") in one write, so that the lines of several
// processes never mix; a log that cannot be written is reported on stderr.
void AppendScriptLog(const std::string& log, const std::string& line);

} // namespace kv::ui
