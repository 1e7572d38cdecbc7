// IMS streams built by hand for the tests, word by word, so that a test can
// give any record, truthful or not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "imaging/formats/ims_header.h"

namespace ims_test {

// A record of `type` for a raster of w × h with `coding` and `space`;
// NumBytes is `size`, Row_bytes w × samples for uncompressed data, the box
// the whole raster.
RstIMSObject record(int32_t type, int32_t w, int32_t h, int32_t coding, int32_t space,
                    int32_t size);

struct Stream {
    std::vector<uint8_t> bytes;

    explicit Stream(int32_t x_dim = 2480, int32_t y_dim = 3508, int32_t res = 300,
                    uint32_t magic = RST_IMS_MAGIC, int32_t version = RST_IMS_VERSION);
    // The record as it stands, then `data` and zero bytes up to a multiple
    // of 4.
    Stream& object(const RstIMSObject& r, const std::vector<uint8_t>& data);
    Stream& word(uint32_t w);
    // The page end with `count`.
    Stream& end(int32_t count);
};

// An IMT record: the IMS words of record(), the data at `offset` of the
// data stream, and the box (x, y) over the raster's size as the matrix.
RstIMTObject imt_record(int32_t type, int32_t w, int32_t h, int32_t coding, int32_t space,
                        int32_t size, int32_t offset, int32_t x = 0, int32_t y = 0);

// An IMT record stream: the header, then records with no data between them.
struct ImtStream {
    std::vector<uint8_t> bytes;

    explicit ImtStream(int32_t x_dim = 2480, int32_t y_dim = 3508, int32_t res = 300,
                       uint32_t magic = RST_IMT_MAGIC, int32_t version = RST_IMS_VERSION);
    ImtStream& object(const RstIMTObject& r);
    ImtStream& word(uint32_t w);
    ImtStream& end(int32_t count);
};

// Bytes 0, 1, 2, ... of length n, from `seed`.
std::vector<uint8_t> counting(size_t n, uint8_t seed = 0);

} // namespace ims_test
