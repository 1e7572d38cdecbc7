// The emulated device: what StiCommand and StiGetStatus do to the state.
//
// Codes: 1 Initialize (the UTF-8 device name must be the state's "device"),
// 2 Dispose, 6 a packet (the 64-byte command block), 8 Lock, 9 Unlock.
// Whatever breaks the device's tables gets a non-zero device status
// (0x90, class 1, a detail that says what broke) and a line in the state's
// log; a refused passcode gets 0x81. Faults from the state's "faults" list
// are applied on the way (see kvdevice's help).
#pragma once

#include <cstdint>
#include <string>

#include "platform/device/device_store.h"

namespace kv::device {

// Results of the library's calls (HRESULTs, as the device's library gives them).
inline constexpr uint32_t kInvalidArgument = 0x80070057;
inline constexpr uint32_t kInvalidFunction = 0x80070001;
inline constexpr uint32_t kNotReady = 0x80070015;
inline constexpr uint32_t kNoSuchDevice = 0x80070037;
inline constexpr uint32_t kSharingViolation = 0x80070020;
inline constexpr uint32_t kNotLocked = 0x8007009E;
inline constexpr uint32_t kFailed = 0x80004005;

// Device status of a refused packet, and its details.
inline constexpr uint8_t kStatusPasscode = 0x81;
inline constexpr uint8_t kStatusProtocol = 0x90;
inline constexpr uint8_t kClassProtocol = 0x01;
enum Detail : uint8_t {
    kDetailBlock = 1,     // command block: command byte or reserved bytes
    kDetailBuffers = 2,   // buffer count, addresses, capacity, exchange against send
    kDetailLength = 3,    // request length
    kDetailForm = 4,      // packet header or blocks other than the device's forms
    kDetailOrder = 5,     // numbers not ascending or repeated
    kDetailCapacity = 6,  // more items or numbers than the capacity, numbers outside it
    kDetailNotLocked = 7, // the connection does not hold the lock
    kDetailItem = 8,      // an item that breaks its form
    kDetailAnswer = 9,    // the answer does not fit the answer buffer
};

// A process's connection: set by Initialize, cleared by Dispose.
struct Connection {
    bool initialized = false;
    std::string token; // names the connection in the state's "holder"
};

struct Outcome {
    uint32_t result = 0;
    unsigned delay_ms = 0; // to wait before returning (a fault's delay)
};

Outcome Command(Json& state, Connection& connection, uint32_t code, void* data);
Outcome GetStatus(Json& state, void* record);

// Appends a line to the state's log (the last 200 stay).
void Log(Json& state, const std::string& text);

} // namespace kv::device
