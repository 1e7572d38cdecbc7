// Fuzz targets feed hostile bytes on purpose: failure reports are expected and
// must return (not throw, not print), so the target sees the reader's answer.
#pragma once

#include <string>

#include "imaging/core/status.h"

namespace kv::fuzz {

inline void quiet_status() {
    struct Observer : RstObserver {
        int notify(void*, int* code, const std::string&) override { return *code; }
    };
    struct Messager : RstMessager {
        void message(void*, int*, const std::string&) override {}
    };
    static bool done = [] {
        delete rst_status_context()->replace_observer(new Observer);
        delete rst_status_context()->replace_messager(new Messager);
        return true;
    }();
    (void)done;
}

} // namespace kv::fuzz
