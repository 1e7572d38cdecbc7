// A library container owned by one scope or member: ABIFData_Delete when it
// goes, on every path.
#pragma once

#include <memory>

#include "IFDLL/include/yarnstok.h"

struct CAbifContainerDeleter {
    void operator()(AbifData* data) const { ABIFData_Delete(data); }
};
using CAbifContainer = std::unique_ptr<AbifData, CAbifContainerDeleter>;

inline CAbifContainer MakeAbifContainer() {
    return CAbifContainer(ABIFData_Create());
}
