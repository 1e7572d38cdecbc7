// The PC-fax book file exports: container checks, then CGADUtil.
#include "IFDLL/abif_handles.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/gad_util.h"
#include "IFDLL/utf16.h"

using namespace yarnstok;

extern "C" {

// The last argument is accepted but ignored. GuardFileExport passes the container first and the
// path second, while CGADUtil takes the path first, so the lambda swaps them.
AbifResult AbifGADFile_Read(const char16_t* path, AbifData* data, int32_t) {
    return GuardFileExport(
        path, data, [](CAbifData& d, const std::string& file) { return CGADUtil::Read(file, d); });
}

AbifResult AbifGADFile_Write(const char16_t* path, AbifData* data, int32_t) {
    return GuardFileExport(
        path, data, [](CAbifData& d, const std::string& file) { return CGADUtil::Write(file, d); });
}

AbifResult AbifGADFile_Update(const char16_t* path, AbifData* baseline, AbifData* edited,
                              AbifData* result, int32_t flags) {
    // GuardFileExport handles a single container, so its checks are written out here for three.
    // The order is the same: a bad handle is reported before a null path.
    return GuardExport([&]() -> AbifResult {
        CAbifData* b = ContainerFromHandle(baseline);
        CAbifData* e = ContainerFromHandle(edited);
        CAbifData* r = ContainerFromHandle(result);
        if (b == nullptr || e == nullptr || r == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        return CGADUtil::Update(Utf16ToUtf8(Utf16View(path)), *b, *e, *r, uint32_t(flags));
    });
}

AbifResult AbifGADFile_Add(const char16_t* path, AbifData* data, int32_t) {
    return GuardFileExport(
        path, data, [](CAbifData& d, const std::string& file) { return CGADUtil::Add(file, d); });
}

// The result code is dropped, so a null path, a null from CGADUtil::Lock and an exception all look
// the same to the caller: a null lock.
AbifGADLock* AbifGADFile_Lock(const char16_t* path) {
    CGADFile* file = nullptr;
    GuardExport([&]() -> AbifResult {
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        file = CGADUtil::Lock(Utf16ToUtf8(Utf16View(path)));
        if (file != nullptr) {
            try {
                LockHandles().Add(file);
            } catch (...) {
                // Without a registered handle the caller could never release this lock, so it is
                // undone here. The pointer must be cleared before the rethrow, because the
                // function returns it whatever GuardExport reports.
                CGADUtil::Unlock(file);
                file = nullptr;
                throw;
            }
        }
        return ABIF_OK;
    });
    return reinterpret_cast<AbifGADLock*>(file);
}

void AbifGADFile_Unlock(AbifGADLock* lock) {
    // Only lock handles that the library handed out are ever touched.
    GuardExport([&]() -> AbifResult {
        // The handle leaves the registry before the unlock begins, so it is no longer registered
        // while CGADUtil works on the object.
        if (LockHandles().Remove(lock))
            CGADUtil::Unlock(reinterpret_cast<CGADFile*>(lock));
        return ABIF_OK;
    });
}

} // extern "C"
