#include "imaging/formats/tests/vmz_test_support.h"

#include <gtest/gtest.h>

#include "imaging/formats/vmz_ring.h"
#include "imaging/formats/vmz_thumb.h"

namespace vmz_test {

std::vector<uint8_t> thumb_bitmap(VmzThumb& thumb) {
    std::vector<uint8_t> out(size_t(thumb.store().size()));
    EXPECT_EQ(thumb.store().read(out.data(), int(out.size()), 0), int(out.size()));
    return out;
}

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

#include "imaging/formats/vmz_doc.h"

namespace vmz_test {

namespace {

void drain(VmzRing& ring, std::vector<uint8_t>& out) {
    const uint8_t* piece;
    for (int n; (n = ring.take(&piece)) > 0;) {
        out.insert(out.end(), piece, piece + n);
    }
}

} // namespace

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
        page->image.size = int64_t(spec.data.size());
        if (doc.write_image_object(ring, *page) != 0) {
            ADD_FAILURE() << "image object";
            return {};
        }
        drain(ring, out);
        // The data goes through the ring, as in the engine, so that its
        // total stays the file offset.
        for (size_t at = 0; at < spec.data.size();) {
            at += size_t(ring.write(spec.data.data() + at, int(spec.data.size() - at)));
            drain(ring, out);
        }
        if (spec.thumb_width > 0) {
            VmzThumb& thumb = doc.thumb();
            if (thumb.prepare(spec.thumb_width, spec.thumb_height, spec.thumb_samples, 8,
                              spec.thumb_samples == 3, 0, 12.5, 12.5) != 0) {
                ADD_FAILURE() << "thumbnail prepare";
                return {};
            }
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
            page->thumb_coded = thumb.coded() ? thumb.coded_size() : 0;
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

} // namespace vmz_test
