// The access-list entries this server gave an account on folders, kept by
// the share that needs each of them: an entry stays while any share of the
// account still needs it, and goes with the last of them or with the
// account (a freed uid is handed to the next system account). Kept in HKLM
// "Software\Kelo Vekar\Brantholm\Entries\<uid>" as SHARE = REG_MULTI_SZ,
// one "<device>:<inode>:<path>" per folder.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace brantholm {

struct GrantedFolder {
    uint64_t dev = 0;
    uint64_t ino = 0;
    std::string path; // as it was opened, to find it again
    bool same_folder(const GrantedFolder& o) const { return dev == o.dev && ino == o.ino; }
};
using GrantedFolders = std::vector<GrantedFolder>;
// By share name in lower case (share names compare without regard to case).
using GrantedEntries = std::map<std::string, GrantedFolders>;

// The folder open at fd, known by path.
bool DescribeFolder(int fd, const std::string& path, GrantedFolder& out);

// Every share's folders for uid (none when nothing is kept); false when the
// key store cannot be read.
bool ReadGrantedEntries(uid_t uid, GrantedEntries& out);
// The folders share needs for uid: none forgets the share.
bool WriteGrantedEntries(uid_t uid, const std::string& share, const GrantedFolders& folders);
// Forgets every share of uid.
bool ForgetGrantedEntries(uid_t uid);

// The folders share (any case) needs; none when nothing is kept for it.
GrantedFolders FoldersOf(const GrantedEntries& entries, const std::string& share);
// Whether a share other than except (any case) needs folder.
bool NeededByAnother(const GrantedEntries& entries, const std::string& except,
                     const GrantedFolder& folder);

} // namespace brantholm
