// Abif_Import, the import wizard, and Abif_Export: one list of a container
// written as a CSV file.
#include "IFDLL/abif_handles.h"
#include "IFDLL/csv_export.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/ui/run_import.h"
#include "IFDLL/utf16.h"

using namespace yarnstok;

extern "C" {

AbifResult Abif_Import(int32_t source, const char16_t* path, int32_t target_mask, AbifData* data,
                       int32_t options) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* container = ContainerFromHandle(data);
        if (container == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        // The path stays UTF-16 here and is copied into a string for RunImport, whereas
        // Abif_Export converts its path to UTF-8.
        return RunImport(source, std::u16string(Utf16View(path)), target_mask, *container, options);
    });
}

// Makes the same checks in the same order as GuardFileExport, container before path. The kind is
// passed on unchecked, and a FileError thrown while writing comes back as its Windows number.
AbifResult Abif_Export(const char16_t* path, int32_t kind, AbifData* data, int32_t /*reserved*/) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* container = ContainerFromHandle(data);
        if (container == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        if (path == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        return ExportCsv(Utf16ToUtf8(Utf16View(path)), kind, *container);
    });
}

} // extern "C"
