// The window side of the device exports: the progress and passcode dialogs
// while the host runs a wx application, the windowless back end otherwise.
#pragma once

#include "IFDLL/device_jobs.h"

namespace yarnstok {

CDeviceUi& DeviceUi();

} // namespace yarnstok
