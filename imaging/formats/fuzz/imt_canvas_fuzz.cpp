// The IMT readers over outside bytes: the first two bytes tell where the
// record stream ends and the data stream begins (the PDF page reader's
// records and the PDF file). Every object's lines and the thumbnail's are
// read; then the canvas is prepared for JPEG-and-MMR output and written as
// an IMS stream into memory, so that coded data read from the outside goes
// through the modifier and the writer too.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/node.h"
#include "imaging/formats/mrc_canvas_modifier_for_vmz.h"
#include "imaging/formats/read_imt_header.h"
#include "imaging/formats/read_imt_thumb.h"
#include "imaging/formats/read_imt_to_mrc_canvas.h"
#include "imaging/formats/write_ims.h"
#include "tests/support/fuzz/quiet_status.h"

namespace {

// Pages whose rasters take too long to code are left out: a colour
// rectangle's mask is as large as its record says.
constexpr int64_t kMaxPixels = int64_t(1) << 22;

void read_all(RstRoot* node) {
    RstNodePtr held(node);
    auto* r = held.as<RstRead>();
    if (!r) {
        return;
    }
    const int n = r->line_bytes();
    if (n <= 0 || n > (1 << 24)) {
        return;
    }
    std::vector<uint8_t> line(static_cast<size_t>(n));
    for (int lines = 0; lines < (1 << 16) && r->read(line.data()) > 0; ++lines) {
    }
}

struct Reader : RstMRCCanvas::ObjectVisitor {
    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage& o) override {
        read_all(o.image());
        return 1;
    }
    RstVisitStatus visit(RstMRCCanvas::MaskedImage& o) override {
        read_all(o.image());
        read_all(o.mask());
        return 1;
    }
    RstVisitStatus visit(RstMRCCanvas::MaskedColor& o) override {
        read_all(o.mask());
        return 1;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kv::fuzz::quiet_status();
    if (size < 2 || size > (1 << 20)) {
        return 0;
    }
    const size_t split = std::min(size - 2, size_t(data[0] | data[1] << 8));
    data += 2;
    size -= 2;
    // Copies of exactly their size, so that ASan sees every overread of
    // either stream.
    std::vector<uint8_t> records(data, data + split);
    std::vector<uint8_t> bytes(data + split, data + size);
    ByteArrayInputStorage record_stream(records.data(), int(records.size()));
    ByteArrayInputStorage data_stream(bytes.data(), int(bytes.size()));

    std::unique_ptr<RstReadIMTHeader> header(rst_read_imt_private_header(&record_stream));
    if (!header) {
        return 0;
    }
    for (const auto& r : header->records()) {
        if (int64_t(r.words.W) * r.words.H > kMaxPixels) {
            return 0;
        }
    }
    read_all(RstReadIMTThumb::create(&record_stream, &data_stream, header.get()));
    RstMRCCanvas* canvas =
        RstReadIMTToMRCCanvas::create(&record_stream, &data_stream, header.get());
    if (!canvas) {
        return 0;
    }
    Reader reader;
    for (RstMRCCanvas::MRCObject* o : canvas->objects) {
        o->accept(reader);
    }
    RstMRCCanvasModifierForVMZ modifier(75);
    RstHeader page;
    modifier.modify(canvas, page);
    MemoryOutputStorage out;
    RstNodePtr writer(RstWriteIMS::create(canvas, &out, nullptr, 300, 300));
    if (auto* w = writer.as<RstWriteIMS>()) {
        w->write();
    }
    return 0;
}
