/*
 * Passes a help request to the installed GUI back end, or else appends it to the file named by
 * KV_HELP_LOG, or else drops it.
 */
#include "platform/ui/help.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "base/ascii.h"

namespace kv::ui {

namespace {

std::mutex g_help_mutex;
std::unique_ptr<HelpBackend> g_help_gui;

void Record(const char* log, const HelpRequest& r) {
    // The file is opened and closed for each request, so a line is written out at once; a file
    // that cannot be opened loses the request silently.
    if (FILE* f = std::fopen(log, "a")) {
        std::fprintf(f, "%s\t%s\t%u\t%u\n", r.html ? "html" : "winhelp", r.book.c_str(),
                     unsigned(r.command), unsigned(r.data));
        std::fclose(f);
    }
}

} // namespace

void ShowHelp(const HelpRequest& request) {
    {
        std::lock_guard<std::mutex> lock(g_help_mutex);
        if (g_help_gui) {
            // Show runs under the lock, which is not recursive: a back end must not call ShowHelp
            // or SetGuiHelpBackend from it.
            g_help_gui->Show(request);
            return;
        }
    }
    if (const char* log = std::getenv("KV_HELP_LOG"); log != nullptr && *log != 0)
        Record(log, request);
}

std::unique_ptr<HelpBackend> SetGuiHelpBackend(std::unique_ptr<HelpBackend> backend) {
    std::lock_guard<std::mutex> lock(g_help_mutex);
    std::swap(backend, g_help_gui);
    return backend;
}

std::string HtmlHelpBook(const std::string& book) {
    if (kv::ascii_ends_with_nocase(book, ".chm"))
        return book.substr(0, book.size() - 4) + ".htb";
    return book;
}

} // namespace kv::ui
