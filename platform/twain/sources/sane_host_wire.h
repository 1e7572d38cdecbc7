// What the SANE source and its backend host (kv-sane-host) say to each other
// over their socket. The backend runs in the host, a process of its own, so
// that nothing a backend does (its threads' signal actions, a crash, a call
// that never returns) reaches the program that holds the scanned pages.
//
// Every message is a 32-bit length, then that many bytes. A request starts
// with its SaneHostOp; each value is a 32-bit word in the machine's own
// order (both ends are one build on one machine), bytes and strings carry
// their length first. Either end checks every length against what it holds
// before it trusts it: a reply comes from code that runs a backend.
#pragma once

#include <sane/sane.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kv::twain {

enum class SaneHostOp : uint8_t {
    Init = 1,         // -> status, version
    GetDevices,       // -> status, count, then name, vendor, model, type each
    Open,             // name -> status
    Close,            // -> nothing
    Exit,             // -> nothing; the host then ends
    OptionDescriptor, // option -> present, descriptor
    ControlOption,    // option, action, value -> status, info, value
    GetParameters,    // -> status, format, last frame, bytes per line, pixels, lines, depth
    Start,            // new page -> status, and when GOOD the frame's parameters as above
    Read,             // most bytes -> status, length; the bytes are in the frame block
    Cancel,           // -> nothing
    Settle,           // -> nothing, once the threads the page's scan started have ended
};

// The host's descriptors as the source hands them over: its end of the
// socket, and the frame block below.
inline constexpr int kSaneHostSocketFd = 3;
inline constexpr int kSaneHostFrameBlockFd = 4;

// The most one message may hold: a read's bytes or an option's value. A
// longer one is refused by either end.
inline constexpr size_t kSaneHostMessageCap = size_t{4} << 20;
// The most bytes one read asks for: the largest frame block, memory the two
// share (kSaneHostFrameBlockFd in the host, as large as the limit on the program's
// file sizes allows), which a read's bytes go through so that a page crosses
// between the processes without a copy through the socket.
inline constexpr size_t kSaneHostReadCap = size_t{1} << 20;

// Builds one message; Finish() puts its length in front.
class SaneWireWriter {
public:
    SaneWireWriter() { bytes_.resize(4); }
    explicit SaneWireWriter(SaneHostOp op) : SaneWireWriter() { bytes_.push_back(uint8_t(op)); }

    // Empties the message for the next one, keeping its block: a read's
    // answer each time would otherwise be a new block of its size.
    void Reset() { bytes_.resize(4); }

    void Word(int32_t v);
    void Bytes(const void* data, size_t n);
    // A null string is sent apart from an empty one.
    void String(const char* s);

    // The whole message, its length in front.
    std::vector<uint8_t>& Finish();

private:
    std::vector<uint8_t> bytes_;
};

// Reads one message's payload; any read past its end or of a length that
// does not fit leaves it failed, and every later read fails too.
class SaneWireReader {
public:
    SaneWireReader(const uint8_t* data, size_t size) : at_(data), end_(data + size) {}

    bool Word(int32_t* v);
    bool Byte(uint8_t* v);
    // Points into the message; valid while it is.
    bool Bytes(const uint8_t** data, size_t* n);
    bool String(std::optional<std::string>* s);
    bool AtEnd() const { return ok_ && at_ == end_; }
    bool Ok() const { return ok_; }

private:
    bool Take(size_t n, const uint8_t** out);

    const uint8_t* at_;
    const uint8_t* end_;
    bool ok_ = true;
};

// An option descriptor as it came over the socket: the descriptor points
// into the strings and lists it owns, so it lives as long as they do.
struct SaneWireDescriptor {
    SANE_Option_Descriptor d{};
    std::optional<std::string> name, title, desc;
    std::vector<std::string> strings;
    std::vector<SANE_String_Const> stringList;
    std::vector<SANE_Word> words;
    SANE_Range range{};

    SaneWireDescriptor() = default;
    SaneWireDescriptor(const SaneWireDescriptor&) = delete;
    SaneWireDescriptor& operator=(const SaneWireDescriptor&) = delete;
};

void SaneWirePutDescriptor(SaneWireWriter& w, const SANE_Option_Descriptor& d);
// False for a descriptor that does not hold together: an unknown type or
// constraint, a list longer than the message, a size below zero or above
// the message cap.
bool SaneWireTakeDescriptor(SaneWireReader& r, SaneWireDescriptor* out);

} // namespace kv::twain
