/*
 * Composes the layer's failure messages, passes finished texts to an optional sink and supplies
 * zeroed buffers that can be made to fail on request. The sink and the countdown are shared by the
 * whole process.
 */
#include "imaging/pdf/signing/pki_error.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <new>

namespace pki {

namespace {

std::mutex& trace_mutex() {
    static std::mutex m;
    return m;
}

TraceSink& trace_sink() {
    static TraceSink sink;
    return sink;
}

std::atomic<int> allocation_countdown{0};

} // namespace

ErrorException::ErrorException(int32_t code, const std::string& identifier, const std::string& text,
                               uint32_t value)
    : code_(code) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", unsigned(value));
    message_ = identifier + " [ Function = " + text + ", Value = 0x" + hex + " ] \r\n";
}

std::string statusText(const std::string& site, const ErrorException& e) {
    return "ErrorID = " + site + "\r\nMessage = " + e.getMessage();
}

void traceError(std::string text) {
    std::lock_guard<std::mutex> lock(trace_mutex());
    // The sink runs under the lock, so it must not call traceError or setTraceSink itself.
    if (trace_sink()) {
        trace_sink()(text);
    }
}

TraceSink setTraceSink(TraceSink sink) {
    std::lock_guard<std::mutex> lock(trace_mutex());
    TraceSink previous = std::move(trace_sink());
    trace_sink() = std::move(sink);
    return previous;
}

std::unique_ptr<uint8_t[]> newBytes(size_t count) {
    int left = allocation_countdown.load();
    // Takes one off the countdown, and left keeps the value from before. After failAllocation(2)
    // the first call sees 2 and succeeds, the second sees 1 and throws, and the countdown rests at
    // 0, which is off.
    while (left > 0 && !allocation_countdown.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        throw std::bad_alloc();
    }
    return std::unique_ptr<uint8_t[]>(new uint8_t[count ? count : 1]());
}

void failAllocation(int nth) {
    allocation_countdown.store(nth > 0 ? nth : 0);
}

} // namespace pki
