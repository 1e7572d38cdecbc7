// Results of the key store: the Windows error numbers that registry callers test.
#pragma once

#include <cstdint>

namespace kv::registry {

inline constexpr int32_t kSuccess = 0;
inline constexpr int32_t kFileNotFound = 2;
inline constexpr int32_t kAccessDenied = 5;
inline constexpr int32_t kInvalidHandle = 6;
inline constexpr int32_t kGenFailure = 31;
inline constexpr int32_t kInvalidParameter = 87;
inline constexpr int32_t kDiskFull = 112;
inline constexpr int32_t kBadPathname = 161;
inline constexpr int32_t kMoreData = 234;
inline constexpr int32_t kNoMoreItems = 259;
inline constexpr int32_t kBadDb = 1009;    // the hive file is damaged
inline constexpr int32_t kCantRead = 1012; // the hive file is no file the store can read
inline constexpr int32_t kKeyDeleted = 1018;

} // namespace kv::registry
