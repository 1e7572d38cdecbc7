// The editor's results of its interface-library client. The library's
// 32-bit AbifResult codes are mapped to these here and go no further.
#pragma once

#include <cstdint>

#include "IFDLL/include/yarnstok.h"

using AdrIoResult = uint16_t;

namespace adr_io {

inline constexpr AdrIoResult kOk = 0;
inline constexpr AdrIoResult kNoBook = 1; // Save As without a book
inline constexpr AdrIoResult kImportFailed = 2;
inline constexpr AdrIoResult kBadRecord = 3;   // a record cannot be converted or stored
inline constexpr AdrIoResult kWriteFailed = 5; // PC-fax file, device update, backup
inline constexpr AdrIoResult kReadFailed = 6;  // PC-fax file, device, backup file
inline constexpr AdrIoResult kNoDevice = 7;    // the device's status cannot be obtained
inline constexpr AdrIoResult kPasscode = 8;    // the passcode check failed
inline constexpr AdrIoResult kExportFailed = 9;
inline constexpr AdrIoResult kCancelled = 10;
inline constexpr AdrIoResult kNoFreeId = 11; // no id left for an imported record
inline constexpr AdrIoResult kBusy = 12;     // the device channel is busy
inline constexpr AdrIoResult kInUse = 13;    // the device's book is in use by the device

} // namespace adr_io

// A failed device call: busy and in use keep their own codes, a Cancel
// gives 10 when cancel_first asks for it, anything else base.
constexpr AdrIoResult MapDeviceResult(AbifResult result, AdrIoResult base, bool cancel_first) {
    if (cancel_first && result == ABIF_ERR_CANCELLED)
        return adr_io::kCancelled;
    if (result == ABIF_ERR_DEVICE_BUSY)
        return adr_io::kBusy;
    if (result == ABIF_ERR_DEVICE_IN_USE)
        return adr_io::kInUse;
    return base;
}
