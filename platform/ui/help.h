// Help requests behind one interface, like the prompts of prompt.h:
//   GUI       installed by GUI programs (an HTML help controller), used first;
//   recording KV_HELP_LOG names a file: every request is appended to it as
//             "<kind>\t<book>\t<command>\t<data>" (kind html or winhelp);
//   none      otherwise the request is dropped.
// Help books are HTML help books: a ".chm" name stands for the same name
// with ".htb" (HtmlHelpBook).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace kv::ui {

// HTML help: open the topic with a context number ("HH_HELP_CONTEXT").
inline constexpr uint32_t HH_HELP_CONTEXT = 0x000F;
// WinHelp commands.
inline constexpr uint32_t HELP_CONTEXT = 0x0001;
inline constexpr uint32_t HELP_QUIT = 0x0002;
inline constexpr uint32_t HELP_INDEX = 0x0003;
inline constexpr uint32_t HELP_FINDER = 0x000B;

struct HelpRequest {
    bool html = false; // HTML help; else a WinHelp-style request
    std::string book;  // the help file as the program names it (UTF-8)
    uint32_t command = 0;
    uint32_t data = 0; // the context number for context requests
};

class HelpBackend {
public:
    virtual ~HelpBackend() = default;
    virtual void Show(const HelpRequest& request) = 0;
};

// Hands the request to the back end chosen as described above.
void ShowHelp(const HelpRequest& request);

// The GUI back end; null removes it. Returns the previous one.
std::unique_ptr<HelpBackend> SetGuiHelpBackend(std::unique_ptr<HelpBackend> backend);

// "x/Help.CHM" -> "x/Help.htb"; other names unchanged.
std::string HtmlHelpBook(const std::string& book);

} // namespace kv::ui
