// Exports whose work (the device jobs) is not in the library yet. They make every check of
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

AbifResult NotBuiltOnDevice(const char16_t* device, std::initializer_list<AbifData*> handles) {
    return GuardExport([&]() -> AbifResult {
        if (!AllLive(handles))
            return ABIF_ERR_BAD_HANDLE;
        return device == nullptr ? ABIF_ERR_NULL_ARGUMENT : ABIF_ERR_FAILED;
    });
}

} // namespace

extern "C" {

AbifResult AbifDevice_GetStatus(char16_t* device, int32_t) {
    return NotBuiltOnDevice(device, {});
}
AbifResult AbifDevice_CertificationPassword(char16_t* device, int32_t, char16_t*) {
    return NotBuiltOnDevice(device, {});
}
AbifResult AbifDevice_ReadData(char16_t* device, AbifData* data, int32_t, const char16_t*) {
    return NotBuiltOnDevice(device, {data});
}
AbifResult AbifDevice_UpdateData(char16_t* device, AbifData* baseline, AbifData* edited,
                                 AbifData* result, int32_t, const char16_t*) {
    return NotBuiltOnDevice(device, {baseline, edited, result});
}

} // extern "C"
