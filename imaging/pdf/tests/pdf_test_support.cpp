/*
 * Makes synthetic pages, drives the PDF and JPEG writers over them into memory, and hands back the
 * bytes or a status for tests to compare. Pixels are computed from their coordinates and the
 * manager's clock is replaced by a constant one, so equal calls can give equal files. A Page
 * yields a reader, the reader feeds an encoder or page writer, and write() is repeated until it
 * returns 0, then end() is called. A storage with a byte limit and a reader that breaks off
 * partway provoke the error paths.
 */
#include "imaging/pdf/tests/pdf_test_support.h"

#include <algorithm>
#include <cstring>
#include <regex>

#include "imaging/core/node.h"
#include "imaging/core/read_raw.h"

namespace pdf_test {

// Each call makes another reader over the same pixels, so one Page can feed several encodings.
RstRoot* Page::reader() const {
    return RstReadRawFromByteArray::create(pixels.data(), header, stride, false, false);
}

// Red rises from left to right and green from top to bottom, each reaching 255 at the far edge;
// blue steps up every 4 pixels along the diagonal and wraps after 255. The max(1, ...) keeps a
// page one pixel wide or high from dividing by zero.
Page rgb_page(int width, int height) {
    Page p;
    p.header = RstHeader(width, height, 8, 3, rst_color_type_rgb());
    p.stride = width * 3;
    p.pixels.resize(size_t(p.stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t* px = &p.pixels[size_t(y) * p.stride + size_t(x) * 3];
            px[0] = uint8_t(x * 255 / std::max(1, width - 1));
            px[1] = uint8_t(y * 255 / std::max(1, height - 1));
            px[2] = uint8_t(((x + y) / 4) & 0xFF);
        }
    }
    return p;
}

Page gray_page(int width, int height) {
    Page p;
    p.header = RstHeader(width, height, 8, 1, rst_color_type_gray());
    p.stride = width;
    p.pixels.resize(size_t(p.stride) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // x + 2 * y stays below the divisor, so the value cannot pass 254: the last pixel of a
            // 10 x 10 page is 27 * 255 / 30 = 229.
            p.pixels[size_t(y) * p.stride + x] = uint8_t((x + 2 * y) * 255 / (width + 2 * height));
        }
    }
    return p;
}

// The reverse flag changes only the colour type; the bits are the same either way, so the two
// pages are negatives of each other in meaning.
Page bilevel_page(int width, int height, bool reverse) {
    Page p;
    p.header = RstHeader(width, height, 1, 1,
                         reverse ? rst_color_type_gray_reverse() : rst_color_type_gray());
    // Rows are padded to whole bytes: a width of 10 takes 2.
    p.stride = (width + 7) / 8;
    p.pixels.assign(size_t(p.stride) * height, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks of 8 x 8 fill whole bytes, and the x == y line adds single bits, which would
            // expose a wrong bit order.
            bool on = ((x / 8 + y / 8) % 3 == 0) || x == y;
            if (on) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                p.pixels[size_t(y) * p.stride + x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return p;
}

// Joins the chunks into one string; storage without a byte store gives an empty one.
std::string storage_bytes(MemoryOutputStorage& storage) {
    std::string out;
    const auto& bytes = storage.bytes();
    if (!bytes) {
        return out;
    }
    int total = bytes->total();
    int chunk = bytes->chunk_size();
    for (int i = 0; total > 0; ++i) {
        // The last chunk may be partly filled: 10 bytes in chunks of 4 are copied as 4, 4 and 2.
        int n = std::min(chunk, total);
        out.append(reinterpret_cast<const char*>(bytes->chunk(i)), size_t(n));
        total -= n;
    }
    return out;
}

std::vector<int> object_order(const std::string& pdf) {
    std::vector<int> order;
    // A header counts only at the start of a line and with generation 0, so a reference such as
    // "/Parent 3 0 R" is passed over.
    std::regex obj("(?:^|\n)(\\d+) 0 obj\n");
    for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), obj); it != std::sregex_iterator();
         ++it) {
        order.push_back(std::stoi((*it)[1]));
    }
    return order;
}

int FullStorage::put(int c) {
    if (tell() >= limit_) {
        return -1;
    }
    return MemoryOutputStorage::put(c);
}

// Stores what still fits and returns that count, so a caller sees a short write rather than an
// exception: with 4 bytes of room, a write of 10 returns at most 4.
int FullStorage::write(const void* buf, int n) {
    int room = std::max(0, limit_ - tell());
    int taken = MemoryOutputStorage::write(buf, std::min(n, room));
    return taken;
}

// Returns 1 when the call does not throw. Exceptions other than RstStatus pass through to the
// test.
int status_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const RstStatus& status) {
        return status.code();
    }
    return 1;
}

bool write_page(RstWritePDFManager* manager, const Page& page, const RstWritePDFOption* option) {
    // Owns the reader until a writer exists, so it is freed if create() throws or returns null.
    RstNodePtr reader(page.reader());
    RstWrite* writer = nullptr;
    bool ok = false;
    try {
        writer = RstWritePDF::create(reader.get(), manager, option);
        if (!writer) {
            return false;
        }
        // The writer is responsible for the reader from here on; keeping it in the holder too
        // would free it twice.
        reader.release();
        while (writer->write() != 0) {
        }
        // A 0 from write() ends the loop on failure as well as on completion, so the status
        // decides, and it is read before end().
        ok = writer->status() > 0;
        RstWrite* done = writer;
        // Cleared before end() so that, if end() throws, the handler does not end the same writer
        // a second time.
        writer = nullptr;
        done->end();
    } catch (const RstStatus&) {
        if (writer) {
            writer->end();
        }
        return false;
    }
    return ok;
}

// Options are reused in turn: with 2 options, page 3 takes the first again. The list must not be
// empty when there are pages, as its size is the divisor. Writing stops at the first page that
// fails, but the manager is still closed.
int write_document(OutputStorage* storage, const std::vector<Page>& pages,
                   const std::vector<RstWritePDFOption>& options, const RstPDFInfo* info) {
    RstWritePDFManager::set_clock(&fixed_time);
    RstWritePDFManager* manager = nullptr;
    try {
        manager = RstWritePDFManager::create(storage, info, false);
    } catch (const RstStatus& status) {
        return status.code();
    }
    for (size_t i = 0; i < pages.size(); ++i) {
        if (!write_page(manager, pages[i], &options[i % options.size()])) {
            break;
        }
    }
    bool complete = manager->close();
    // Read before release(), after which the manager must not be used.
    int status = manager->end_status();
    RstWriteMultiPageManager::release(manager);
    RstWritePDFManager::set_clock(nullptr);
    // A positive status beside a failed close would look like success, so it is turned into
    // RST_FAIL.
    return complete ? 1 : (status > 0 ? RST_FAIL : status);
}

std::tm fixed_time() {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    // Months count from 0, so 2 is March.
    t.tm_mon = 2;
    t.tm_mday = 14;
    t.tm_hour = 10;
    t.tm_min = 15;
    t.tm_sec = 7;
    return t;
}

} // namespace pdf_test

#include "imaging/core/create.h"
#include "imaging/core/write_code.h"
#include "imaging/jpeg/write_jpeg.h"

namespace pdf_test {

// The reader goes to the encoder and the encoder to the writer, so end() on the writer is the only
// clean-up call here.
std::string jpeg_bytes(const Page& page, int quality) {
    MemoryOutputStorage out;
    RstEncodeJPEGOption option(quality, RST_JPEG_SAMPLING_422);
    RstRoot* encoder = RstEncodeJPEG::create(page.reader(), &option);
    RstWrite* writer = RstWriteCode::create(encoder, &out, false);
    while (writer->write() != 0) {
    }
    writer->end();
    return storage_bytes(out);
}

namespace {

// Delivers good_ lines, each filled with the low byte of its row number (row 300 gives 44), then
// reports RST_E_BROKEN. The row does not advance on failure, so later reads fail too until
// reset(). With good_ at 0 the first read fails.
class FailingRead : public RstRead {
public:
    FailingRead(int width, int height, int good) : width_(width), height_(height), good_(good) {}
    void header(RstHeader& h) const override {
        h = RstHeader(width_, height_, 8, 1, rst_color_type_gray());
    }
    int read(uint8_t* line) override {
        if (row_ >= good_) {
            rst_report(RST_E_BROKEN, "FailingRead::read()");
            return 0;
        }
        std::memset(line, row_ & 0xFF, size_t(width_));
        ++row_;
        return width_;
    }
    void reset() override { row_ = 0; }

private:
    int width_;
    int height_;
    int good_;
    int row_ = 0;
};

} // namespace

RstRoot* failing_reader(int width, int height, int good_lines) {
    RstNodePtr holder(new FailingRead(width, height, good_lines));
    return rst_create_end(holder);
}

// The golden page (see the header): 1700 x 2200 RGB at 200 ppi, JPEG, with an 81 x 105
// thumbnail, driven by hand in the page writer's order.
std::string golden_document() {
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage storage;
    RstWritePDFManager* m = RstWritePDFManager::create(&storage, nullptr, false);
    Page page = rgb_page(1700, 2200);
    Page small = rgb_page(81, 105);
    RstEncodeJPEGOption q(75, RST_JPEG_SAMPLING_422);
    RstRoot* thumb = RstEncodeJPEG::create(small.reader(), nullptr);
    RstRoot* image = RstEncodeJPEG::create(page.reader(), &q);
    // Copied before the image is handed to the code writer, since the manager calls below still
    // need the encoded image's header.
    RstHeader h(*image);
    // The image was set up with q, so the 75 here repeats that quality and does not set it.
    RstWritePDFOption option(4, 200, true, 75, 3, 0);
    m->apply_page_option(option);
    m->write_page_object(h, thumb, 200, 0);
    m->write_thumbnail(thumb);
    m->write_image_page_contents(h);
    m->start_image(h);
    // The encoded bytes go straight into the manager's storage, so they must fall between
    // start_image() and end_page() with nothing else written in between.
    RstWrite* w = RstWriteCode::create(image, &storage, false);
    while (w->write() != 0) {
    }
    w->end();
    m->end_page();
    RstWriteMultiPageManager::release(m);
    RstWritePDFManager::set_clock(nullptr);
    return storage_bytes(storage);
}

} // namespace pdf_test
