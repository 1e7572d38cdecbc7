// What every export does around its work: queued user-interface work runs
// first (on the user-interface thread), and no exception leaves the library.
#pragma once

#include <new>

#include "IFDLL/abif_handles.h"
#include "IFDLL/include/yarnstok.h"
#include "IFDLL/ui_thread.h"
#include "IFDLL/utf16.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

// Runs work() and turns what it throws into a result: memory exhaustion
// ABIF_ERR_NO_MEMORY, file errors their Windows number, the rest
// ABIF_ERR_FAILED.
template <class Work> AbifResult GuardExport(Work&& work) noexcept {
    try {
        RunPendingUiWork();
        return work();
    } catch (const std::bad_alloc&) {
        return ABIF_ERR_NO_MEMORY;
    } catch (const kv::winerror::FileError& e) {
        return e.code();
    } catch (...) {
        return ABIF_ERR_FAILED;
    }
}

// The common shape of the file exports: a live container and a path, then
// work(container, UTF-8 path), guarded as above.
template <class Work>
AbifResult GuardFileExport(const char16_t* path, AbifData* data, Work&& work) noexcept {
    return GuardExport([&]() -> AbifResult {
        CAbifData* d = ContainerFromHandle(data);
        if (d == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        return work(*d, Utf16ToUtf8(Utf16View(path)));
    });
}

} // namespace yarnstok
