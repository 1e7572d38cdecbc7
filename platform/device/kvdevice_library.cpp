// libkvdevice.so: the device's still-image driver library, emulated over the
// state file. Each call reads the state, acts and writes it back under the
// state's lock; a process has one connection (what Initialize opened).
// A job makes a dozen calls in a row: the writes are not flushed to the
// disk one by one (a device forgets its last packets on a power cut too),
// which would make every call wait on the disk.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>

#include "platform/device/device_emulator.h"
#include "platform/device/device_store.h"

namespace {

std::mutex g_mutex;
kv::device::Connection g_connection;

uint32_t Run(const std::function<kv::device::Outcome(kv::device::Json&)>& call) {
    std::lock_guard<std::mutex> lock(g_mutex);
    kv::device::Outcome out;
    std::string error;
    const kv::device::DeviceStore store;
    if (!store.Modify(
            [&](kv::device::Json& state) {
                out = call(state);
                return true;
            },
            &error, kv::device::DeviceStore::Flush::no_wait)) {
        std::fprintf(stderr, "kvdevice: %s\n", error.c_str());
        return kv::device::kFailed;
    }
    if (out.delay_ms)
        usleep(useconds_t(out.delay_ms) * 1000);
    return out.result;
}

} // namespace

extern "C" __attribute__((visibility("default"))) uint32_t StiCommand(uint32_t code, void* data) {
    return Run(
        [&](kv::device::Json& s) { return kv::device::Command(s, g_connection, code, data); });
}

extern "C" __attribute__((visibility("default"))) uint32_t StiGetStatus(void* status) {
    return Run([&](kv::device::Json& s) { return kv::device::GetStatus(s, status); });
}
