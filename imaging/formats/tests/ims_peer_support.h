// What the IMS and IMT peer tests share: coded files as canvas rasters,
// canvases written into files, and the independent stream reader
// (ims_oracle.py beside this file).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "imaging/mrc/mrc_canvas.h"
#include "tests/support/raster_rig.h"

namespace ims_peer {

// A file's bytes, and readers of them as coded rasters; it must outlive
// every reader it gives.
class CodedFile {
public:
    explicit CodedFile(const std::string& path);
    // A code reader of the whole file under `header` (an encoding form).
    RstRoot* reader(const RstHeader& header);
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    std::vector<std::unique_ptr<ByteArrayInputStorage>> storages_;
};

// `cjpeg -quality 75 -sample <sample>` of the P6 file: the JPEG's path.
std::string cjpeg(const std::string& ppm, const std::string& sample, const std::string& out);

// Writes the canvas (taken over) and thumbnail at 300 dpi into `path`:
// write's answer.
int write_ims(RstMRCCanvas* canvas, RstRoot* thumbnail, const std::string& path);

// The oracle's reading of an IMS file; with `extract_dir`, each object's
// data lands there as object<N>.bin (and object<N>.tif for MMR data).
vmz_oracle::Result read(const std::string& path, const std::string& extract_dir = "");
// The oracle builds an IMT record stream and its data stream from a JSON
// spec (see ims_oracle.py).
vmz_oracle::Result make_imt(const std::string& spec, const std::string& records,
                            const std::string& data);

// Bits of a 1-bit raster as a P4 file reads (1 is black), padding cleared.
std::vector<uint8_t> significant_bits(const kv::test::Raster& r);

// A raw raster's lines through a decoded node (ended here).
kv::test::Raster drain(RstRoot* node);

} // namespace ims_peer
