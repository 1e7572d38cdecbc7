/*
 * Hands out container pointers as opaque handles and keeps each live address in a mutex-guarded
 * set. Lookup casts only addresses found in the set, and deletion takes the address out before it
 * frees the object.
 */
#include "IFDLL/abif_handles.h"

#include <new>

namespace yarnstok {

void CHandleRegistry::Add(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    live_.insert(handle);
}

bool CHandleRegistry::Remove(const void* handle) {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.erase(handle) != 0;
}

bool CHandleRegistry::Contains(const void* handle) const {
    if (handle == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(mutex_);
    return live_.count(handle) != 0;
}

CHandleRegistry& ContainerHandles() {
    static CHandleRegistry* registry = new CHandleRegistry; // outlives every static
    return *registry;
}

CHandleRegistry& LockHandles() {
    static CHandleRegistry* registry = new CHandleRegistry;
    return *registry;
}

AbifData* CreateContainerHandle() {
    try {
        auto data = std::make_unique<CAbifData>();
        // Registered while data still owns the object: if the insert throws, the container is
        // freed and the caller gets null.
        ContainerHandles().Add(data.get());
        return reinterpret_cast<AbifData*>(data.release());
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void DeleteContainerHandle(AbifData* handle) {
    // Remove tests and claims the handle in one locked step, so a repeated delete finds nothing to
    // erase.
    if (handle != nullptr && ContainerHandles().Remove(handle))
        delete reinterpret_cast<CAbifData*>(handle);
}

CAbifData* ContainerFromHandle(AbifData* handle) {
    return ContainerHandles().Contains(handle) ? reinterpret_cast<CAbifData*>(handle) : nullptr;
}

} // namespace yarnstok
