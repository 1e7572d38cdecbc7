// Marshalling an interface between two processes: the bytes a call travels in,
// the channel a proxy sends them through, and the stub that answers them on
// the server's side. A server module that can be used from another process
// offers an IPSFactoryBuffer for its interfaces (its proxy/stub class, named
// by HKCR\Interface\{IID}\ProxyStubClsid32).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/com/bstr.h"
#include "platform/com/com.h"

namespace kv::com {

// Little-endian encoding of call arguments and results.
class WireWriter {
public:
    void u8(uint8_t v) { bytes_.push_back(v); }
    void u32(uint32_t v);
    void i32(int32_t v) { u32(uint32_t(v)); }
    void i16(int16_t v);
    void guid(const GUID& g);
    // A BSTR: its unit count (0xFFFFFFFF for null), then the units.
    void bstr(BSTR text);

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
};

// Reads what WireWriter wrote; every read fails (false) past the end, and a
// text longer than kMaxWireText units is refused.
class WireReader {
public:
    static constexpr uint32_t kMaxWireText = 32768;
    explicit WireReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    bool u8(uint8_t& v);
    bool u32(uint32_t& v);
    bool i32(int32_t& v);
    bool i16(int16_t& v);
    bool guid(GUID& g);
    // A newly allocated BSTR (null stays null); the caller frees it.
    bool bstr(Bstr& out);
    bool at_end() const { return pos_ == bytes_.size(); }

private:
    bool take(void* out, size_t n);
    std::span<const uint8_t> bytes_;
    size_t pos_ = 0;
};

// The proxy's way to its object. Method numbers are the interface's vtable
// slots; the reply carries what the stub wrote.
struct IRpcChannel : IUnknown {
    virtual HRESULT SendReceive(uint32_t method, std::span<const uint8_t> request,
                                std::vector<uint8_t>& reply) = 0;

protected:
    ~IRpcChannel() = default;
};

// Unpacks a call, makes it on the object it holds and packs the results. The
// HRESULT is the method's own; a request it cannot read gives RPC_E_INVALID_DATA.
struct IRpcStub : IUnknown {
    virtual HRESULT Invoke(uint32_t method, std::span<const uint8_t> request,
                           std::vector<uint8_t>& reply) = 0;

protected:
    ~IRpcStub() = default;
};

struct IPSFactoryBuffer : IUnknown {
    // A proxy for riid that calls through channel (it keeps a reference).
    virtual HRESULT CreateProxy(IRpcChannel* channel, REFIID riid, void** object) = 0;
    // A stub for riid over server (it keeps a reference).
    virtual HRESULT CreateStub(REFIID riid, IUnknown* server, IRpcStub** stub) = 0;

protected:
    ~IPSFactoryBuffer() = default;
};

// The messages between a caller and the surrogate process, each a frame of a
// 32-bit little-endian body length and the body. Requests:
//   create: kind 1, CLSID, IID        -> reply: HRESULT
//   call:   kind 2, method, arguments -> reply: HRESULT, results
// A reply's body is its HRESULT and the results. A frame longer than
// kMaxFrame is refused.
inline constexpr uint32_t kMaxFrame = 1u << 20;
inline constexpr uint8_t kRequestCreate = 1;
inline constexpr uint8_t kRequestCall = 2;

struct SurrogateRequest {
    uint8_t kind = 0;
    CLSID clsid;
    IID iid;
    uint32_t method = 0;
    std::vector<uint8_t> arguments;
};

// Parses one request body; nullopt for anything malformed.
std::optional<SurrogateRequest> parse_surrogate_request(std::span<const uint8_t> body);
std::vector<uint8_t> create_request_body(REFCLSID clsid, REFIID iid);
std::vector<uint8_t> call_request_body(uint32_t method, std::span<const uint8_t> arguments);

// Frames over a stream socket (or pipe). write_frame retries short writes and
// never raises SIGPIPE; read_frame gives false at the end of the stream, on an
// error, or for a frame longer than kMaxFrame.
bool write_frame(int fd, std::span<const uint8_t> body);
bool read_frame(int fd, std::vector<uint8_t>& body);

} // namespace kv::com
