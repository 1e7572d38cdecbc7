// Running the peer tools of the TIFF tests: an argument vector through
// posix_spawnp, output captured in files of a private temporary folder.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

// A mkdtemp folder removed with its files at the end.
class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-tiff-XXXXXX";
        // mkdtemp writes the chosen name over the X's in place, so it needs a writable,
        // NUL-terminated buffer. If it fails, path_ stays empty and the destructor skips rmdir.
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (mkdtemp(buf.data())) {
            path_ = buf.data();
        }
    }
    ~TempFolder() {
        // Files go first because rmdir removes only an empty folder. A name listed twice, as after
        // two run_tool calls, makes the second unlink fail, which is ignored.
        for (const std::string& f : files_) {
            unlink(f.c_str());
        }
        if (!path_.empty()) {
            rmdir(path_.c_str());
        }
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // A path in the folder, removed at the end.
    std::string file(const std::string& name) {
        files_.push_back(path_ + "/" + name);
        return files_.back();
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
    std::vector<std::string> files_;
};

struct ToolResult {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Gives an empty string for a file that cannot be opened, the same as for an empty one.
inline std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Runs argv[0] found on PATH; exit code -1 when it could not be started.
inline ToolResult run_tool(TempFolder& temp, const std::vector<std::string>& args) {
    ToolResult result;
    std::string out = temp.file("tool.out." + std::to_string(getpid()));
    std::string err = temp.file("tool.err." + std::to_string(getpid()));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // O_TRUNC matters because the names depend only on the pid: a second run in the same folder
    // reuses both files.
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return result;
    }
    int status = 0;
    // The files are read only after this wait, when the tool has finished writing; it also reaps
    // the child.
    waitpid(pid, &status, 0);
    // A tool ended by a signal gives -1 too, but unlike one that did not start it still has its
    // output read.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_text(out);
    result.err = read_text(err);
    return result;
}

inline bool tool_exists(const std::string& name) {
    const char* path = std::getenv("PATH");
    // An unset PATH falls back to two usual folders. A PATH that is set but empty yields no folder
    // at all, so the answer is false.
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (access((dir + "/" + name).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}
