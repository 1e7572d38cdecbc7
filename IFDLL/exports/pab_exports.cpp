// The backup and restore exports: container checks, then CPabUtil.
#include "IFDLL/abif_handles.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/pab_util.h"
#include "IFDLL/utf16.h"

using namespace yarnstok;

extern "C" {

AbifResult Abif_PabBackup(const char16_t* path, AbifData* data, int32_t) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* d = ContainerFromHandle(data);
        if (d == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        return CPabUtil::DoBackup(Utf16ToUtf8(Utf16View(path)), *d);
    });
}

AbifResult Abif_PabRestore(const char16_t* path, AbifData* data, int32_t) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* d = ContainerFromHandle(data);
        if (d == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        return CPabUtil::DoRestore(Utf16ToUtf8(Utf16View(path)), *d);
    });
}

} // extern "C"
