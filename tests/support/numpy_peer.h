// numpy and scipy as the independent model of raster operations: our rasters
// go to a Python process as arrays, a short script computes the expected
// result, and its bytes come back for a byte-for-byte comparison.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/raster_rig.h"

namespace kv::test {

struct NumpyResult {
    bool ok = false;
    std::string error; // Python's complaint when !ok
    std::vector<uint8_t> bytes;
};

// Runs `script` with numpy imported as np. It sees `inputs`, the rasters as
// uint8 arrays of shape (height, line bytes) for 1-bit rasters and (height,
// width, samples) otherwise, and `args`, the strings given; it must set
// `output`, whose bytes (as uint8, C order) are returned.
NumpyResult numpy_eval(const std::string& script, const std::vector<const Raster*>& inputs,
                       const std::vector<std::string>& args = {});

} // namespace kv::test
