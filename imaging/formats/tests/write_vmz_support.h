// What the tests of the Vmz manager and page source share: documents written
// into memory and inputs that fail part-way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/memory_storage.h"
#include "imaging/formats/write_vmz_manager.h"
#include "imaging/formats/write_vmz_src.h"
#include "tests/support/raster_rig.h"

namespace vmz_write {

// The bytes written into a memory storage.
std::vector<uint8_t> bytes_of(MemoryOutputStorage& storage);

// The code a call reports (the default observer throws), 1 when none.
int status_of(const std::function<void()>& call);

// The page parameters at `dpi` on both axes.
RstWriteVMZSRCParam param(float dpi);

// One page written through a page source over a reader of `raster`
// (re-labelled with `type` when given): 1, or the code reported.
int write_page(RstWriteVMZManager* manager, const kv::test::Raster& raster,
               const RstWriteVMZSRCParam& p, const RstColorType* type = nullptr);
// The same over any input node (taken over by the page source on success).
int write_node(RstWriteVMZManager* manager, RstRoot* input, const RstWriteVMZSRCParam& p);

// A reader of an 8-bit page that delivers `good_lines` lines and then
// reports -13, as a broken scanner stream does.
RstRoot* failing_reader(const kv::test::Raster& raster, int good_lines);

// The lines every read of the chain delivers, appended (coded bytes).
std::vector<uint8_t> coded_bytes(RstRoot* node);

} // namespace vmz_write
