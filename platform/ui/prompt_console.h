// The console back end: no display, nobody to ask.
#pragma once

#include "platform/ui/prompt.h"

namespace kv::ui {

// Writes "caption [#id]: text" to stderr and syslog; answers the default.
class ConsolePromptBackend : public PromptBackend {
public:
    int Show(const Prompt& p) override;
};

// One line of text for logs: line breaks as "\n", tabs as spaces.
std::string FlattenText(const std::string& text);

} // namespace kv::ui
