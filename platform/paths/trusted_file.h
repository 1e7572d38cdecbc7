// Files a process hands its own rights to: a library it loads into itself
// (a class server run for another user, a revocation provider its settings
// name). Such a file is trusted only where nobody but the owners accepted
// could have placed or changed it: the file and every folder above it up to
// "/" belong to an accepted owner, and neither group nor others may write
// them. A folder that root owns and that has the sticky bit (such as /tmp)
// passes although anyone may write to it: others can add entries there but
// cannot remove or rename root's or ours, the rule sudo and polkit apply.
//
// The one check for every such file; callers load through it rather than
// judge a path and then open the name again.
#pragma once

#include <sys/stat.h>

#include <string>

namespace kv::paths {

enum class TrustedOwners {
    root,         // root alone: a process acting for another user
    root_or_self, // root or this process's effective user
};

// One file's or folder's own rule: owned by an accepted owner, and not
// writable by group or others unless it is a folder root owns with the
// sticky bit. "" when it passes, else why not (naming `path`).
std::string untrusted_entry(const std::string& path, const struct stat& st, TrustedOwners owners);

// True when `path` resolves to a regular file that passes with every folder
// above it; *why says what failed, *resolved is the path without links.
bool file_is_trusted(const std::string& path, TrustedOwners owners, std::string* why = nullptr,
                     std::string* resolved = nullptr);

// The library at `path` (an absolute path), judged as above, opened once and
// loaded (RTLD_NOW | RTLD_LOCAL) from the descriptor it was judged through,
// so that it cannot be swapped between the check and the load. Null with
// errno ENOENT when there is no such file, EACCES when it is refused (*why
// says why) and ENOEXEC when the loader refuses it (*why has its message).
void* load_trusted_library(const std::string& path, TrustedOwners owners,
                           std::string* why = nullptr);
// dlclose of a handle load_trusted_library gave, with the descriptor it keeps
// once the last load of that library is undone. False for any other handle,
// or when dlclose fails.
bool unload_trusted_library(void* handle);

} // namespace kv::paths
