// Named single-instance guards: the stand-in for a named mutex that tells a
// program whether another instance is running.
//
// A guard is an flock on "<folder>/<name>.lock", where the folder is
// $XDG_RUNTIME_DIR (when it is an absolute folder owned by this user and
// closed to others), else /tmp/kelovekar-<uid> (created with mode 0700 and
// refused when another user owns it or others may write into it). Characters
// of the name other than letters, digits, '.', '-' and '_' become '_'. The lock
// lives as long as the guard; it is not passed to started programs.
#pragma once

#include <string>

namespace kv::instance {

class SingleInstanceMutex {
public:
    explicit SingleInstanceMutex(const std::string& name);
    ~SingleInstanceMutex();
    SingleInstanceMutex(const SingleInstanceMutex&) = delete;
    SingleInstanceMutex& operator=(const SingleInstanceMutex&) = delete;

    // True when another live guard of this user holds the name.
    bool AlreadyExists() const { return already_exists_; }
    // False when no lock file could be made (AlreadyExists is then false).
    bool IsValid() const { return fd_ >= 0; }

private:
    int fd_ = -1;
    bool already_exists_ = false;
};

// The lock file a guard of this name uses; "" when no safe folder exists.
std::string LockFilePath(const std::string& name);

// The lock file's path without its ".lock": the stem that everything else
// kept for this name (the raise socket's folder) is named after.
std::string InstanceBasePath(const std::string& name);

} // namespace kv::instance
