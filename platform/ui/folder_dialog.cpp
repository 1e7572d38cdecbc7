/*
 * Answers folder requests from a script when KV_PROMPT_SCRIPT is set and not empty, else through
 * the installed GUI back end, else with false. One mutex guards both back ends and the remembered
 * script path. The scripted back end lives on between calls, because its index is what marks the
 * lines already used.
 */
#include "platform/ui/folder_dialog.h"

#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/ui/prompt_console.h"
#include "platform/ui/script_lines.h"

namespace kv::ui {

namespace {

// The "folder" lines of a prompt script, used up in order.
class ScriptedFolderBackend : public FolderBackend {
public:
    ScriptedFolderBackend(const std::string& script, std::string log)
        : answers_(ScriptLineAnswers(script, "folder")), log_(std::move(log)) {}
    bool Browse(const FolderRequest& r, std::string& chosen) override {
        // A missing line, an empty one and "CANCEL" all cancel; chosen is then left as the caller
        // had it.
        bool ok =
            next_ < answers_.size() && !answers_[next_].empty() && answers_[next_] != "CANCEL";
        if (ok)
            chosen = answers_[next_];
        // Cancelling lines are used up as well, or one "CANCEL" would block the answers after it.
        if (next_ < answers_.size())
            ++next_;
        AppendScriptLog(log_, "folder\t" + (ok ? FlattenText(chosen) : std::string("CANCEL")) +
                                  "\t" + FlattenText(r.title) + "\t" +
                                  FlattenText(r.initial_folder) + "\n");
        return ok;
    }

private:
    std::vector<std::string> answers_;
    size_t next_ = 0;
    std::string log_;
};

std::mutex g_mutex;
std::unique_ptr<FolderBackend> g_gui;
std::unique_ptr<FolderBackend> g_script;
std::string g_script_path;

} // namespace

bool BrowseForFolder(const FolderRequest& request, std::string& chosen) {
    FolderBackend* backend = nullptr;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        const char* script = getenv("KV_PROMPT_SCRIPT");
        if (script && *script) {
            if (!g_script || g_script_path != script) {
                g_script = std::make_unique<ScriptedFolderBackend>(script, ScriptLogPath(script));
                g_script_path = script;
            }
            // The lock stays held here, unlike for the GUI, because the call changes the index and
            // writes the log.
            return g_script->Browse(request, chosen);
        }
        backend = g_gui.get();
    }
    // The GUI back end runs its own modal loop: no lock held meanwhile.
    return backend ? backend->Browse(request, chosen) : false;
}

std::unique_ptr<FolderBackend> SetGuiFolderBackend(std::unique_ptr<FolderBackend> backend) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // After the swap the parameter holds the previous back end, and the caller becomes its owner.
    std::swap(g_gui, backend);
    return backend;
}

} // namespace kv::ui
