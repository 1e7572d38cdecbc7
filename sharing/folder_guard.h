// A folder the caller named, opened so that it can be trusted while root
// changes it: an absolute path without "." or ".." is opened one folder at a
// time from "/", never following a symbolic link, and every change goes
// through the descriptors opened here, so that nobody can swap a folder for a
// link between the checks and the change.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace brantholm {

class OpenedFolder {
public:
    OpenedFolder() = default;
    OpenedFolder(const OpenedFolder&) = delete;
    OpenedFolder& operator=(const OpenedFolder&) = delete;
    OpenedFolder(OpenedFolder&& o) noexcept;
    OpenedFolder& operator=(OpenedFolder&& o) noexcept;
    ~OpenedFolder();

    // False (and errno) when the path is not absolute, has a "." or ".."
    // component, passes through a link or a non-folder, or cannot be opened.
    bool open(const std::string& path);

    int fd() const { return folders_.empty() ? -1 : folders_.back(); }
    // The folders above it, from "/" down to its parent.
    std::vector<int> ancestors() const {
        return folders_.empty() ? std::vector<int>()
                                : std::vector<int>(folders_.begin(), folders_.end() - 1);
    }
    // Their paths, in the same order.
    std::vector<std::string> ancestor_paths() const;
    // The path as opened, without a trailing slash ("/" for the root).
    const std::string& path() const { return path_; }
    uid_t owner() const { return owner_; }

private:
    void close_all();
    std::vector<int> folders_;
    std::string path_;
    uid_t owner_ = 0;
};

// Folders of the system that are never shared: "/", the system's trees
// (/etc, /usr, /var, ...) and everything in them, and the top folders that
// hold other users' things (/home, /tmp, /srv, ...).
bool IsSystemFolder(const std::string& path);

} // namespace brantholm
