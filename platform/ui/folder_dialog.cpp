#include "platform/ui/folder_dialog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/ui/prompt_console.h"

namespace kv::ui {

namespace {

// The "folder" lines of a prompt script, used up in order.
class ScriptedFolderBackend : public FolderBackend {
public:
    ScriptedFolderBackend(const std::string& script, std::string log) : log_(std::move(log)) {
        std::ifstream in(script);
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("folder", 0) != 0 || (line.size() > 6 && line[6] != ' '))
                continue;
            std::string answer = line.size() > 7 ? line.substr(7) : "";
            if (!answer.empty() && answer.back() == '\r')
                answer.pop_back();
            answers_.push_back(answer);
        }
    }
    bool Browse(const FolderRequest& r, std::string& chosen) override {
        bool ok =
            next_ < answers_.size() && !answers_[next_].empty() && answers_[next_] != "CANCEL";
        if (ok)
            chosen = answers_[next_];
        if (next_ < answers_.size())
            ++next_;
        std::string line = "folder\t" + (ok ? FlattenText(chosen) : std::string("CANCEL")) + "\t" +
                           FlattenText(r.title) + "\t" + FlattenText(r.initial_folder) + "\n";
        int fd = open(log_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0 || write(fd, line.data(), line.size()) != ssize_t(line.size()))
            fprintf(stderr, "prompt script: log %s not written\n", log_.c_str());
        if (fd >= 0)
            close(fd);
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
                const char* log = getenv("KV_PROMPT_LOG");
                g_script = std::make_unique<ScriptedFolderBackend>(
                    script, log && *log ? std::string(log) : std::string(script) + ".log");
                g_script_path = script;
            }
            return g_script->Browse(request, chosen);
        }
        backend = g_gui.get();
    }
    // The GUI back end runs its own modal loop: no lock held meanwhile.
    return backend ? backend->Browse(request, chosen) : false;
}

std::unique_ptr<FolderBackend> SetGuiFolderBackend(std::unique_ptr<FolderBackend> backend) {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::swap(g_gui, backend);
    return backend;
}

} // namespace kv::ui
