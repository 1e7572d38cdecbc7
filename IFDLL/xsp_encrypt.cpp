/*
 * XORs bytes with a repeating four-byte mask, so a second pass restores them. When out_cap is too
 * small, the prefix that fits is written and counted before -3.
 */
#include "IFDLL/pab_data.h"

#include "kv_device_mask.h"

namespace yarnstok {

int XSPEncrypt(const uint8_t* in, int in_len, uint8_t* out, int* out_len, int out_cap) {
    if (in == nullptr || out == nullptr || out_len == nullptr)
        return -1;
    *out_len = 0;
    if (in_len <= 0 || out_cap <= 0)
        return -2;
    for (int i = 0; i < in_len; ++i) {
        if (i >= out_cap)
            return -3;
        out[i] = uint8_t(in[i] ^ kv::device::kXspMask[i % 4]);
        *out_len = i + 1;
    }
    return 0;
}

} // namespace yarnstok
