// The backup and restore exports: container checks, then CPabUtil.
#include "IFDLL/abif_handles.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/pab_util.h"
#include "IFDLL/utf16.h"

using namespace yarnstok;

extern "C" {

// The unnamed last argument is ignored. A FileError thrown by the backup reaches the caller as its
// Windows number.
AbifResult Abif_PabBackup(const char16_t* path, AbifData* data, int32_t) {
    return GuardFileExport(path, data, [](CAbifData& d, const std::string& file) {
        return CPabUtil::DoBackup(file, d);
    });
}

// Restore works on a container that the caller has already created; it does not make one.
AbifResult Abif_PabRestore(const char16_t* path, AbifData* data, int32_t) {
    return GuardFileExport(path, data, [](CAbifData& d, const std::string& file) {
        return CPabUtil::DoRestore(file, d);
    });
}

} // extern "C"
