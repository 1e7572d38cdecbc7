// A file that replaces another only once it is complete: what users keep is
// written to a new file in the target's folder, synced, and renamed over the
// target, so a crash or a full disk leaves the previous file whole. Every
// writer of a kept file or store goes through this one class; files that
// must never take a name another file has (scans) go through NewFile below.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace kv::paths {

// The file that path names through any symbolic links, whether or not that
// file exists yet (a dangling link names the file it would point at). Throws
// kv::winerror::FileError for a loop of links.
std::string FollowLinks(const std::string& path);

class ReplacementFile {
public:
    enum class Mode {
        like_target, // the target's permissions, or new_file_mode for a new file
        private_0600 // 0600 whatever the target had: the file holds secrets
    };

    // How long Commit waits for the disk.
    enum class Durability {
        // The data is synced, the file renamed over the target and the folder
        // synced: once Commit returns, the new file survives a power loss.
        full,
        // The data is synced before the rename, the folder is not: a power
        // loss may bring back the previous file, never a torn one. For a
        // writer that replaces one file many times a second.
        data,
        // Nothing is synced, and the two names are exchanged (the previous
        // file then removed) rather than the new one renamed over the target:
        // ext4 takes a rename over an existing file as a sign that its data
        // must reach the disk and writes it back on the spot, which would make
        // every change wait on the disk anyway. A crash of the process never
        // tears the file; a power loss may lose the last changes. Where the
        // exchange cannot be made (no target yet, a file system without it)
        // the file is renamed.
        none,
    };

    struct Options {
        Mode mode = Mode::like_target;
        // like_target, for a target that does not exist yet: these
        // permissions as they stand; unset, 0666 less the umask.
        std::optional<mode_t> new_file_mode;
        Durability durability = Durability::full;
    };

    // Creates ".<name>.XXXXXX" (mkstemp, 0600) beside the file that target
    // names through its symbolic links: that file is replaced, and every
    // link on the way stays. Throws kv::winerror::FileError with the Windows
    // number of the failure.
    explicit ReplacementFile(const std::string& target, Mode mode = Mode::like_target);
    ReplacementFile(const std::string& target, const Options& options);
    // Removes the temporary file unless Commit succeeded; never throws.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_path_; }
    // The file that is replaced: the target through its symbolic links.
    const std::string& target_path() const { return target_; }

    // Writes all n bytes (short writes and EINTR retried); throws FileError.
    void Write(const void* data, size_t n);
    // Sets the permissions, syncs as the durability asks and puts the file in
    // the target's place; throws FileError (the target is then untouched).
    void Commit();
    // After Commit: hands the open descriptor (now the target's) to the
    // caller, who closes it; -1 when there is none.
    int ReleaseFd();

    // Removes the temporary files that writers of target which died before
    // their Commit left beside it. Only for a caller that holds a lock every
    // writer of target takes, so that no live writer owns one; never throws.
    static void RemoveAbandoned(const std::string& target);

private:
    void PutInPlace();

    std::string target_;
    std::string temp_path_;
    Options options_;
    int fd_ = -1;
    bool committed_ = false;
};

// A new file that appears under its final name only once it is complete,
// and then under a name no other file has: a scanned page or document. It
// is made in its folder as an unnamed file (O_TMPFILE) where the file system
// has them, else as the hidden ".<hint>.part", and Publish links or renames
// it to its name without replacing anything there. A process killed before
// that leaves no file under any name but, without O_TMPFILE, its ".part",
// which RemoveAbandoned takes away at the next start.
class NewFile {
public:
    // Opens the file in `folder`; `mode` is masked by the umask. Throws
    // kv::winerror::FileError; errno EEXIST (error 80) when a ".<hint>.part"
    // lies there already.
    NewFile(const std::string& folder, const std::string& hint, mode_t mode = 0666);
    // Removes the file unless it was published; never throws.
    ~NewFile();
    NewFile(const NewFile&) = delete;
    NewFile& operator=(const NewFile&) = delete;

    int fd() const { return fd_; }
    // True for an unnamed file, false for a ".part" one.
    bool unnamed() const { return part_.empty(); }
    // Where the bytes are while the file is incomplete ("" for an unnamed
    // file), and its final path once published.
    const std::string& path() const { return path_; }

    // True while the folder the file was made in is still the folder its
    // path names (not removed, renamed away, or replaced by another folder
    // or a file) and a ".part" file still lies in it: the file can still
    // appear where the user looks for it.
    bool StillInPlace() const;

    // Syncs the data, gives the file `name` in its folder without replacing
    // a file there, and syncs the folder, so that the file survives a power
    // loss once this returns true. False, with errno EEXIST, when the name is
    // taken (try another); throws FileError when the file cannot appear in
    // its folder any more (StillInPlace false) or the disk fails.
    bool Publish(const std::string& name);

    // Removes the ".<hint>.part" files in `folder` whose hint `ours` accepts
    // and that were last changed longer ago than `age`: those of writers
    // killed before their end. Never throws.
    static void RemoveAbandoned(const std::string& folder,
                                const std::function<bool(const std::string& hint)>& ours,
                                std::chrono::seconds age);

private:
    std::string folder_;
    std::string part_; // the ".part" name, "" for an unnamed file
    std::string path_;
    int fd_ = -1;
    int dir_ = -1; // the folder, as it was when the file was made
    dev_t dir_dev_ = 0;
    ino_t dir_ino_ = 0;
    bool published_ = false;
};

} // namespace kv::paths
