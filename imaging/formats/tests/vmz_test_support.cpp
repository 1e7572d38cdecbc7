/*
 * Builds Vmz documents and drives the engine for the tests. The document builder passes each
 * page's bytes through one small ring and empties it into the result as it goes, because the ring
 * accepts only what fits. Image objects come first on a page, then the thumbnail, and the
 * descriptors follow after the last page. IMS pages are filtered by the IMS input beforehand. The
 * engine helpers work one level higher, feeding a page in chunks and collecting what the engine
 * hands out.
 */
#include "imaging/formats/tests/vmz_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "imaging/formats/fmt_lib_vmz.h"
#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_thumb.h"

namespace vmz_test {

// Reads the uncoded bitmap from the thumbnail's store. Call it before drain_thumb, which leaves
// the store closed.
std::vector<uint8_t> thumb_bitmap(VmzThumb& thumb) {
    std::vector<uint8_t> out(size_t(thumb.store().size()));
    EXPECT_EQ(thumb.store().read(out.data(), int(out.size()), 0), int(out.size()));
    return out;
}

// Collects the thumbnail's output until it answers 0. The ring is emptied after each call so that
// the next one finds room, and the limit of 2^20 calls turns an endless output into a test
// failure.
std::vector<uint8_t> drain_thumb(VmzThumb& thumb) {
    std::vector<uint8_t> out;
    VmzRing ring(2048);
    for (int calls = 0; calls < 1 << 20; ++calls) {
        const int r = thumb.output(ring);
        EXPECT_GE(r, 0);
        if (r <= 0) {
            return out;
        }
        const uint8_t* piece;
        for (int n; (n = ring.take(&piece)) > 0;) {
            out.insert(out.end(), piece, piece + n);
        }
    }
    ADD_FAILURE() << "thumbnail output never ends";
    return out;
}

} // namespace vmz_test

#include <algorithm>

#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_doc.h"
#include "imaging/formats/vmz_ims_parse.h"

namespace vmz_test {

namespace {

// Takes pieces until the ring is empty, copying each one before the next take.
void drain(VmzRing& ring, std::vector<uint8_t>& out) {
    const uint8_t* piece;
    for (int n; (n = ring.take(&piece)) > 0;) {
        out.insert(out.end(), piece, piece + n);
    }
}

// The page's IMS stream through the IMS input in pieces of 1000 bytes; its
// filtered data into `data`, the thumbnail made and measured.
bool ims_page(VmzDoc& doc, VmzPage& page, const PageSpec& spec, std::vector<uint8_t>& data,
              bool& thumb_ready) {
    VmzDisk store, image;
    VmzImsParse parse(store, image);
    if (store.open() != 0 || image.open() != 0) {
        ADD_FAILURE() << "IMS stores";
        return false;
    }
    parse.start();
    // Pieces of fixed size ignore where objects begin, so a record may be split between two calls.
    // The last piece is shorter: 2500 bytes go in as 1000, 1000 and 500.
    for (size_t at = 0; at < spec.ims.size(); at += 1000) {
        const int r = parse.put(spec.ims.data() + at, std::min<size_t>(1000, spec.ims.size() - at));
        if (r != VmzImsParse::IMS_OK) {
            ADD_FAILURE() << "IMS input " << r;
            return false;
        }
    }
    const int r = parse.finish(page, doc.thumb(), spec.image);
    if (r != VmzImsParse::IMS_OK) {
        ADD_FAILURE() << "IMS page end " << r;
        return false;
    }
    // Sized from the store and not from spec.ims, because the filter may have dropped objects such
    // as the thumbnail.
    data.resize(size_t(store.size()));
    if (store.read(data.data(), int(data.size())) != int(data.size())) {
        ADD_FAILURE() << "IMS data";
        return false;
    }
    thumb_ready = parse.has_thumbnail();
    return true;
}

} // namespace

// Returns the whole file as bytes, or an empty vector after recording a failure, so a caller that
// goes on works with no document.
std::vector<uint8_t> build_document(const std::vector<PageSpec>& pages, bool reverse,
                                    const std::string& producer) {
    std::vector<uint8_t> out;
    VmzDoc doc;
    VmzRing ring(2048);
    if (doc.init(int(pages.size()) + 1) != 0 || doc.start(ring, 7, reverse, producer, 0) != 0) {
        ADD_FAILURE() << "document start";
        return {};
    }
    drain(ring, out);
    for (const PageSpec& spec : pages) {
        VmzPage* page = doc.new_page(spec.values);
        if (!page || VmzPage::check_image(spec.image) != 0) {
            ADD_FAILURE() << "page refused";
            return {};
        }
        page->image = spec.image;
        // For an IMS page this is 0 at first. The assignment has to precede ims_page, or it would
        // overwrite what the IMS input sets in the page.
        page->image.size = int64_t(spec.data.size());
        // An IMS page's data and thumbnail come through the IMS input, as
        // in the engine.
        std::vector<uint8_t> ims_data;
        bool thumb_ready = false;
        if (!spec.ims.empty() && !ims_page(doc, *page, spec, ims_data, thumb_ready)) {
            return {};
        }
        const std::vector<uint8_t>& data = spec.ims.empty() ? spec.data : ims_data;
        // The object's header goes out ahead of its data, which is why the IMS stream has been
        // filtered completely by now.
        if (doc.write_image_object(ring, *page) != 0) {
            ADD_FAILURE() << "image object";
            return {};
        }
        drain(ring, out);
        // The data goes through the ring, as in the engine, so that its
        // total stays the file offset.
        for (size_t at = 0; at < data.size();) {
            // Write returns what it took, so the position moves by that much. With the ring of
            // 2048 bytes, 5000 bytes go out as 2048, 2048 and 904.
            at += size_t(ring.write(data.data() + at, int(data.size() - at)));
            drain(ring, out);
        }
        // This is the way for thumbnails given as pixels; one found in an IMS stream was made by
        // ims_page and skips this block.
        if (spec.thumb_width > 0) {
            VmzThumb& thumb = doc.thumb();
            if (thumb.prepare(spec.thumb_width, spec.thumb_height, spec.thumb_samples, 8,
                              spec.thumb_samples == 3, 0, 12.5, 12.5) != 0) {
                ADD_FAILURE() << "thumbnail prepare";
                return {};
            }
            // The rows in the spec are packed without padding; the thumbnail adds its own.
            const size_t row = size_t(spec.thumb_width * spec.thumb_samples);
            for (int y = 0; y < spec.thumb_height; ++y) {
                thumb.put_row(spec.thumb_rows.data() + row * size_t(y));
            }
            if (thumb.measure() < 0) {
                ADD_FAILURE() << "thumbnail measure";
                return {};
            }
            page->thumb.width = spec.thumb_width;
            page->thumb.height = spec.thumb_height;
            page->thumb_raw = thumb.raw_size();
            // A coded size of 0 marks a thumbnail stored as a plain bitmap. Both sizes are known
            // only after measure and must be set before the thumbnail object is written.
            page->thumb_coded = thumb.coded() ? thumb.coded_size() : 0;
            thumb_ready = true;
        }
        if (thumb_ready) {
            VmzThumb& thumb = doc.thumb();
            if (doc.write_thumb_object(ring, *page) != 0) {
                ADD_FAILURE() << "thumbnail object";
                return {};
            }
            drain(ring, out);
            for (int calls = 0;; ++calls) {
                const int r = thumb.output(ring);
                if (r < 0 || calls > 1 << 20) {
                    ADD_FAILURE() << "thumbnail output";
                    return {};
                }
                if (r == 0) {
                    break;
                }
                drain(ring, out);
            }
        }
    }
    // Measuring needs the finished pages and comes before the descriptor pass, which then repeats
    // until it answers 0.
    if (doc.measure() != 0) {
        ADD_FAILURE() << "measure";
        return {};
    }
    for (int calls = 0;; ++calls) {
        const int r = doc.descriptors(ring);
        if (r < 0 || calls > 1 << 20) {
            ADD_FAILURE() << "descriptor pass";
            return {};
        }
        if (r == 0) {
            break;
        }
        drain(ring, out);
    }
    return out;
}

VmzDataBlock ims_block(size_t size, bool colour) {
    VmzDataBlock b;
    b.page.page_width = 21000;
    b.page.page_height = 29700;
    b.info.size = int64_t(size);
    b.info.width = 2480;
    b.info.height = 3508;
    b.info.samples = colour ? 3 : 1;
    b.info.bits = 8;
    b.info.colour = colour ? 2 : 1;
    b.info.compression = 100;
    b.info.x_resolution = b.info.y_resolution = 300;
    return b;
}

// Hands out every chunk the engine has: its last answer.
int32_t pump(FmtLibVmz& engine, std::vector<uint8_t>& out) {
    // The chunk is copied before the next call. Whatever answer is not VMZ_OUTPUT_READY ends the
    // loop and goes to the caller, errors included.
    for (;;) {
        const uint8_t* data;
        int length;
        const int32_t r = engine.GetProcessData(&data, &length);
        if (r != VMZ_OUTPUT_READY) {
            return r;
        }
        out.insert(out.end(), data, data + length);
    }
}

// One IMS page through DataInit, PutData in the engine's chunk size and
// BufferEnd: the first failure, or BufferEnd's answer.
int32_t put_page(FmtLibVmz& engine, const std::vector<uint8_t>& stream, bool colour,
                 size_t declared) {
    // A declared size of 0 stands for the stream's real length; another value lets a test announce
    // a size that differs from what it sends.
    VmzDataBlock block = ims_block(declared ? declared : stream.size(), colour);
    if (const int32_t r = engine.DataInit(VMZ_DATA_IMAGE, block); r != VMZ_OK) {
        return r;
    }
    for (size_t at = 0; at < stream.size();) {
        // The last chunk is cut to what is left, so PutData is not given bytes past the stream.
        const size_t n = std::min(size_t(engine.input_chunk_size()), stream.size() - at);
        if (const int32_t r = engine.PutData(stream.data() + at, int(n)); r != VMZ_OK) {
            return r;
        }
        at += n;
    }
    return engine.BufferEnd();
}

} // namespace vmz_test
