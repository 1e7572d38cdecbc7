/*
 * Sends each file request to one of two back ends kept in globals under one mutex: the scripted
 * one while KV_PROMPT_SCRIPT is set and not empty, else the installed GUI one. With neither, the
 * answer is false. The scripted back end is built on first use and kept, so its place in the
 * script carries over from one dialog to the next.
 */
#include "platform/ui/file_dialog.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ui/prompt_console.h"
#include "platform/ui/script_lines.h"

namespace kv::ui {

namespace {

// The "file save" and "file open" lines of a prompt script, each kind used
// up in order.
class ScriptedFileBackend : public FileBackend {
public:
    ScriptedFileBackend(const std::string& script, std::string log)
        : save_(ScriptLineAnswers(script, "file save")),
          open_(ScriptLineAnswers(script, "file open")), log_(std::move(log)) {}
    bool Choose(const FileRequest& r, std::string& chosen) override {
        std::vector<std::string>& answers = r.save ? save_ : open_;
        // Save and open dialogs advance separate counters, so the order between the two kinds in
        // the script does not matter.
        size_t& next = r.save ? next_save_ : next_open_;
        const bool ok =
            next < answers.size() && !answers[next].empty() && answers[next] != "CANCEL";
        if (ok)
            chosen = answers[next];
        // A cancelling line is used up too: after "a", "CANCEL", "b" the third dialog gets "b".
        // Past the end the index stays put and further dialogs cancel.
        if (next < answers.size())
            ++next;
        AppendScriptLog(log_, std::string("file\t") + (r.save ? "save" : "open") + "\t" +
                                  (ok ? FlattenText(chosen) : std::string("CANCEL")) + "\t" +
                                  FlattenText(r.default_extension) + "\t" + FlattenText(r.filter) +
                                  "\n");
        return ok;
    }

private:
    std::vector<std::string> save_, open_;
    size_t next_save_ = 0, next_open_ = 0;
    std::string log_;
};

std::mutex g_mutex;
std::unique_ptr<FileBackend> g_gui;
std::unique_ptr<FileBackend> g_script;
std::string g_script_path;

} // namespace

bool ChooseFile(const FileRequest& request, std::string& chosen) {
    FileBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const char* script = getenv("KV_PROMPT_SCRIPT");
        if (script && *script) {
            // Only a changed path rebuilds the back end, which then starts again at its first
            // line.
            if (!g_script || g_script_path != script) {
                g_script = std::make_unique<ScriptedFileBackend>(script, ScriptLogPath(script));
                g_script_path = script;
            }
            return g_script->Choose(request, chosen);
        }
        backend = g_gui.get();
    }
    // The GUI back end runs its own modal loop: no lock held meanwhile.
    return backend ? backend->Choose(request, chosen) : false;
}

std::unique_ptr<FileBackend> SetGuiFileBackend(std::unique_ptr<FileBackend> backend) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // The old back end leaves through the return value, so its destructor does not run under the
    // lock.
    std::swap(g_gui, backend);
    return backend;
}

} // namespace kv::ui
