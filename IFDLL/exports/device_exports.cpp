// The device exports: reading and updating the device's address book, its
// status and its passcode, each behind the progress dialog (a window on the
// host's wx user-interface thread, or the windowless back end).
#include "IFDLL/abif_handles.h"
#include "IFDLL/device_jobs.h"
#include "IFDLL/exports/export_guard.h"
#include "IFDLL/ui/device_ui.h"

using namespace yarnstok;

extern "C" {

AbifResult AbifDevice_GetStatus(char16_t* device, int32_t flags) {
    return GuardExport([&]() -> AbifResult { return DeviceGetStatus(DeviceUi(), device, flags); });
}

AbifResult AbifDevice_CertificationPassword(char16_t* device, int32_t flags, char16_t* passcode) {
    return GuardExport([&]() -> AbifResult {
        return DeviceCertificationPassword(DeviceUi(), device, flags, passcode);
    });
}

AbifResult AbifDevice_ReadData(char16_t* device, AbifData* data, int32_t flags,
                               const char16_t* passcode) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* d = ContainerFromHandle(data);
        if (d == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        return DeviceReadData(DeviceUi(), device, *d, flags, passcode);
    });
}

AbifResult AbifDevice_UpdateData(char16_t* device, AbifData* baseline, AbifData* edited,
                                 AbifData* result, int32_t flags, const char16_t* passcode) {
    return GuardExport([&]() -> AbifResult {
        CAbifData* b = ContainerFromHandle(baseline);
        CAbifData* e = ContainerFromHandle(edited);
        CAbifData* r = ContainerFromHandle(result);
        if (b == nullptr || e == nullptr || r == nullptr)
            return ABIF_ERR_BAD_HANDLE;
        return DeviceUpdateData(DeviceUi(), device, *b, *e, *r, flags, passcode);
    });
}

} // extern "C"
