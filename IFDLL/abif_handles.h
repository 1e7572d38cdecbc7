// The handles that the exports hand out, and the check every export makes.
//
// A handle counts only while the registry holds it: a pointer that was never
// handed out, or was freed, is refused without being read. The registries
// are guarded by a mutex; the objects they name are not (one thread uses a
// container at a time).
#pragma once

#include <memory>
#include <mutex>
#include <unordered_set>

#include "IFDLL/abif_data.h"

namespace yarnstok {

class CHandleRegistry {
public:
    // May throw std::bad_alloc.
    void Add(const void* handle);
    // False when the registry did not hold it.
    bool Remove(const void* handle);
    bool Contains(const void* handle) const;

private:
    mutable std::mutex mutex_;
    std::unordered_set<const void*> live_;
};

// Container handles (AbifData*) made by ABIFData_Create.
CHandleRegistry& ContainerHandles();
// Lock handles (AbifGADLock*) made by AbifGADFile_Lock.
CHandleRegistry& LockHandles();

// A new registered container, or null when memory runs out.
AbifData* CreateContainerHandle();
// Frees a registered container; anything else is ignored.
void DeleteContainerHandle(AbifData* handle);
// The container behind a live handle, else null.
CAbifData* ContainerFromHandle(AbifData* handle);

} // namespace yarnstok
