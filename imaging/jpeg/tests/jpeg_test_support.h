// Helpers shared by the JPEG tests: an in-memory stream for the engine and
// whole-image encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/jpeg/jpeg_engine.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace jpegtest {

// A growable byte stream behind the engine's callbacks. fail_after makes
// writes fail once that many bytes are in.
struct MemoryStream {
    std::vector<uint8_t> bytes;
    size_t pos = 0;
    size_t fail_after = SIZE_MAX;
    RstJPEGEngineIO io() const;
};

// Encodes a whole image in one go; returns the creation, start, line or
// destroy result that first failed, or 1.
struct EncodeParams {
    int width = 16;
    int height = 16;
    int components = 1;
    int kind = 0;
    int quality = 75;
    int rgb = 1;
    int lines = -1;           // lines given; -1 = height
    int declared_height = -1; // -1 = height
    RstJPEGMarkerHook hook = nullptr;
};
int encode(const EncodeParams& p, const std::vector<uint8_t>& pixels, MemoryStream& out);

// Index of the first occurrence of a byte sequence, or -1.
long find_bytes(const std::vector<uint8_t>& hay, const std::vector<uint8_t>& needle,
                size_t from = 0);

// Pages, folders, peer tools, files and PNM images come from the shared test
// support.
using kv::test::have_tool;
using kv::test::make_page;
using kv::test::psnr;
using kv::test::read_pnm;
using kv::test::TempDir;
using kv::test::write_pnm;
inline std::vector<uint8_t> read_file(const std::string& path) {
    return kv::test::read_bytes(path);
}
inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    kv::test::write_bytes(path, bytes);
}

} // namespace jpegtest
