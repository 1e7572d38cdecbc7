// A file that replaces another only once it is complete: what users keep is
// written to a new file in the target's folder, synced, and renamed over the
// target, so a crash or a full disk leaves the previous file whole.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

namespace kv::paths {

class ReplacementFile {
public:
    enum class Mode {
        like_target, // the target's permissions, or 0666 less the umask for a new file
        private_0600 // 0600 whatever the target had: the file holds secrets
    };

    // Creates ".<name>.XXXXXX" (mkstemp, 0600) beside target; a target that
    // is a symbolic link is replaced through it (the link stays). Throws
    // kv::winerror::FileError with the Windows number of the failure.
    explicit ReplacementFile(const std::string& target, Mode mode = Mode::like_target);
    // Removes the temporary file unless Commit succeeded; never throws.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    int fd() const { return fd_; }
    const std::string& temp_path() const { return temp_path_; }
    const std::string& target_path() const { return target_; }

    // Writes all n bytes (short writes and EINTR retried); throws FileError.
    void Write(const void* data, size_t n);
    // Sets the permissions, syncs the data, renames the file over the target
    // and syncs the folder; throws FileError (the target is then untouched).
    void Commit();
    // After Commit: hands the open descriptor (now the target's) to the
    // caller, who closes it; -1 when there is none.
    int ReleaseFd();

private:
    std::string target_;
    std::string temp_path_;
    Mode mode_;
    int fd_ = -1;
    bool committed_ = false;
};

} // namespace kv::paths
