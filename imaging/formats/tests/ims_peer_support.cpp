/*
 * Turns coded files into raster nodes, writes canvases out as IMS files and has a Python script
 * read those files back, so that tests can compare the writer's work with an independent reading.
 * A JPEG made by cjpeg is loaded by CodedFile, whose readers can be placed in a canvas. write_ims
 * collects the stream in memory and copies it to a file, whose path read() then hands to the
 * script.
 */
#include "imaging/formats/tests/ims_peer_support.h"

#include <gtest/gtest.h>

#include "imaging/core/memory_storage.h"
#include "imaging/core/read_code.h"
#include "imaging/formats/write_ims.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"

namespace ims_peer {

CodedFile::CodedFile(const std::string& path) : bytes_(kv::test::read_bytes(path)) {}

RstRoot* CodedFile::reader(const RstHeader& header) {
    // Every reader gets a storage of its own over the shared bytes, so their read positions are
    // independent. The storages are held by pointer and keep their addresses when the vector
    // grows.
    storages_.push_back(std::make_unique<ByteArrayInputStorage>(bytes_.data(), int(bytes_.size())));
    return RstReadCode::create(storages_.back().get(), header, int(bytes_.size()), false);
}

std::string cjpeg(const std::string& ppm, const std::string& sample, const std::string& out) {
    const kv::test::ToolResult r =
        kv::test::run_tool({"cjpeg", "-quality", "75", "-sample", sample, "-outfile", out, ppm});
    EXPECT_TRUE(r.ok()) << r.err;
    return out;
}

int write_ims(RstMRCCanvas* canvas, RstRoot* thumbnail, const std::string& path) {
    int answer = 0;
    MemoryOutputStorage out;
    RstNodePtr writer(RstWriteIMS::create(canvas, &out, thumbnail, 300, 300));
    EXPECT_NE(writer.get(), nullptr);
    // If create gives no writer, the failure is recorded above and the answer stays 0, without a
    // call on null.
    if (auto* w = writer.as<RstWriteIMS>()) {
        answer = w->write();
    }
    // The writer is ended before its output is read back, and while the storage it writes into
    // still exists.
    writer.reset();
    std::unique_ptr<InputStorage> in(out.create_input_storage());
    std::vector<uint8_t> bytes(size_t(in->size()));
    if (!bytes.empty() && in->read(bytes.data(), int(bytes.size())) != int(bytes.size())) {
        ADD_FAILURE() << "the stream cannot be read back";
    }
    kv::test::write_bytes(path, bytes);
    return answer;
}

vmz_oracle::Result read(const std::string& path, const std::string& extract_dir) {
    if (extract_dir.empty()) {
        return vmz_oracle::run_script("ims_oracle.py", {"read", path});
    }
    return vmz_oracle::run_script("ims_oracle.py", {"read", path, "--extract", extract_dir});
}

vmz_oracle::Result make_imt(const std::string& spec, const std::string& records,
                            const std::string& data) {
    return vmz_oracle::run_script("ims_oracle.py", {"make-imt", spec, records, data});
}

std::vector<uint8_t> significant_bits(const kv::test::Raster& r) {
    std::vector<uint8_t> v = r.bytes;
    const int tail = r.header.width % 8;
    if (tail != 0) {
        for (int y = 0; y < r.header.height; ++y) {
            // Clears the unused low bits in the last byte of each row: a width of 10 leaves a tail
            // of 2 and the mask 0xC0. This needs rows without extra padding bytes, because the
            // mask is applied to the last of line_bytes.
            v[size_t(y + 1) * size_t(r.line_bytes) - 1] &= uint8_t(0xFF << (8 - tail));
        }
    }
    return v;
}

kv::test::Raster drain(RstRoot* node) {
    RstNodePtr held(node);
    return kv::test::drain(node);
}

} // namespace ims_peer
