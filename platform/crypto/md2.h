// MD2 (RFC 1319), which OpenSSL 3 no longer offers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::crypto {

class Md2 {
public:
    static constexpr size_t kDigestSize = 16;
    void update(const uint8_t* data, size_t length);
    // Pads a copy of the state and gives the digest; the running state is kept.
    void digest(uint8_t out[kDigestSize]) const;

private:
    void block(const uint8_t* input);
    uint8_t state_[48] = {};
    uint8_t checksum_[16] = {};
    uint8_t buffer_[16] = {};
    size_t used_ = 0;
};

} // namespace kv::crypto
