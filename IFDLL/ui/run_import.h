// The body of Abif_Import: runs the import wizard on the calling
// (user-interface) thread and, after Finish, replaces the container's lists
// with the chosen records.
#pragma once

#include <string>

#include "IFDLL/abif_data.h"

namespace yarnstok {

uint32_t RunImport(int32_t source, const std::u16string& path, int32_t target_mask,
                   CAbifData& container, int32_t options);

} // namespace yarnstok
