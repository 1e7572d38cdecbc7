// Helpers for the JPEG writer tests: rasters in memory, driving a writer,
// the bytes of a memory storage and the code of a failed create.
#pragma once

#include <functional>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"

namespace jpegtest {

// A raw reader over the caller's pixels (kept alive by the caller).
RstRoot* raster(const std::vector<uint8_t>& pixels, const RstHeader& header);
std::vector<uint8_t> storage_bytes(MemoryOutputStorage& storage);
// Writes the whole input through the writer node and ends it; the writer's status.
int drive(RstRoot* writer);
// 1 when fn ran without a failure report, else the reported code.
int failure_code(const std::function<void()>& fn);

} // namespace jpegtest
