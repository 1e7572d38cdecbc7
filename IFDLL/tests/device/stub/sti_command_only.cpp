// A driver library that lacks StiGetStatus: binding it must fail whole.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) uint32_t StiCommand(uint32_t, void*) {
    return 0;
}
