// POSIX ACLs of an open folder, read and changed through its descriptor (the
// default list through /proc/self/fd, which names the same folder).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace kv::netshare {

// Each returns 0 or a Windows error number (5 when refused, 31 otherwise).
int32_t folder_has_user_entry(int fd, uid_t uid, bool& has);
int32_t folder_grant_user(int fd, uid_t uid);
int32_t folder_grant_search(int fd, uid_t uid);
int32_t folder_remove_user(int fd, uid_t uid);
// The POSIX.1e access check of the search (x) right for uid with groups.
int32_t folder_can_search(int fd, uid_t uid, const std::vector<gid_t>& groups, bool& can);

} // namespace kv::netshare
