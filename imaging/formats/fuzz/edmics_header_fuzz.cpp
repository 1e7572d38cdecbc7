// EDMICS heads from anywhere, through both readers: each refuses them or
// gives a header that ends where it says the data begins.
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_edmics.h"
#include "tests/support/fuzz/quiet_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size > (1u << 20))
        return 0;
    {
        ByteArrayInputStorage storage(data, int(size));
        std::unique_ptr<RstReadEdmicsRLCHeader> h(RstReadEdmicsRLC::private_header(&storage));
        if (h && (h->status() != 1 || h->result() != storage.tell() || h->result() < 24))
            std::abort();
    }
    {
        ByteArrayInputStorage storage(data, int(size));
        std::unique_ptr<RstReadEdmicsMMRHeader> h(RstReadEdmicsMMR::private_header(&storage));
        if (h && (h->status() != 1 || h->result() != 740 || storage.tell() != 740))
            std::abort();
        if (h)
            (void)h->resolution();
    }
    return 0;
}
