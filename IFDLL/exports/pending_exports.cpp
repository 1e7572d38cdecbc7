// Exports whose work (the PC-fax book file, import, export,
// backup and restore) is not in the library yet. They make every check of
// their arguments and then report ABIF_ERR_FAILED.
#include "IFDLL/abif_handles.h"
#include "IFDLL/exports/export_guard.h"

using namespace yarnstok;

namespace {

bool AllLive(std::initializer_list<AbifData*> handles) {
    for (AbifData* h : handles)
        if (ContainerFromHandle(h) == nullptr)
            return false;
    return true;
}

AbifResult NotBuilt(std::initializer_list<AbifData*> handles) {
    return GuardExport(
        [&]() -> AbifResult { return AllLive(handles) ? ABIF_ERR_FAILED : ABIF_ERR_BAD_HANDLE; });
}

} // namespace

extern "C" {

AbifResult AbifGADFile_Read(const char16_t*, AbifData* data, int32_t) {
    return NotBuilt({data});
}
AbifResult AbifGADFile_Write(const char16_t*, AbifData* data, int32_t) {
    return NotBuilt({data});
}
AbifResult AbifGADFile_Update(const char16_t*, AbifData* baseline, AbifData* edited,
                              AbifData* result, int32_t) {
    return NotBuilt({baseline, edited, result});
}
AbifResult AbifGADFile_Add(const char16_t*, AbifData* data, int32_t) {
    return NotBuilt({data});
}
AbifGADLock* AbifGADFile_Lock(const char16_t*) {
    return nullptr;
}
void AbifGADFile_Unlock(AbifGADLock* lock) {
    // Only lock handles that the library handed out are ever touched.
    GuardExport([&]() -> AbifResult {
        LockHandles().Remove(lock);
        return ABIF_OK;
    });
}

AbifResult Abif_PabBackup(const char16_t*, AbifData* data, int32_t) {
    return NotBuilt({data});
}
AbifResult Abif_PabRestore(const char16_t*, AbifData* data, int32_t) {
    return NotBuilt({data});
}

} // extern "C"
