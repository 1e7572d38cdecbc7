// Helpers shared by the TIFF tests.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "imaging/core/color_type.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/header.h"
#include "imaging/core/read_raw.h"
#include "imaging/core/run_writer.h"
#include "imaging/core/status.h"
#include "imaging/tiff/write_tiff.h"
#include "tests/support/page_generator.h"

// Makes failure reports return instead of throw while it lives, and records
// every report (failures and warnings) in order.
class StatusCapture {
public:
    StatusCapture() {
        RstStatusContext* context = rst_status_context();
        old_observer_ = context->replace_observer(new Observer(this));
        old_messager_ = context->replace_messager(new Messager(this));
    }
    ~StatusCapture() {
        RstStatusContext* context = rst_status_context();
        delete context->replace_observer(old_observer_);
        delete context->replace_messager(old_messager_);
    }
    StatusCapture(const StatusCapture&) = delete;
    StatusCapture& operator=(const StatusCapture&) = delete;

    bool has(int code) const {
        for (int c : codes) {
            if (c == code) {
                return true;
            }
        }
        return false;
    }
    bool has(int code, const std::string& text) const {
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == code && texts[i] == text) {
                return true;
            }
        }
        return false;
    }
    int count(int code) const {
        int n = 0;
        for (int c : codes) {
            n += c == code;
        }
        return n;
    }
    void clear() {
        codes.clear();
        texts.clear();
    }

    std::vector<int> codes;
    std::vector<std::string> texts;

private:
    class Observer : public RstObserver {
    public:
        explicit Observer(StatusCapture*) {}
        int notify(void*, int* code, const std::string&) override { return *code; }
    };
    class Messager : public RstMessager {
    public:
        explicit Messager(StatusCapture* owner) : owner_(owner) {}
        void message(void*, int* code, const std::string& text) override {
            owner_->codes.push_back(*code);
            owner_->texts.push_back(text);
        }

    private:
        StatusCapture* owner_;
    };

    RstObserver* old_observer_;
    RstMessager* old_messager_;
};

#include <cstdint>
#include <memory>

#include "imaging/core/memory_storage.h"
#include "imaging/jpeg/write_jpeg.h"

// Every byte written to a memory storage so far.
inline std::vector<uint8_t> storage_bytes(MemoryOutputStorage& storage) {
    std::unique_ptr<InputStorage> in(storage.create_input_storage());
    std::vector<uint8_t> bytes(size_t(in->size()));
    in->seek_from_begin(0);
    if (!bytes.empty()) {
        in->read(bytes.data(), int(bytes.size()));
    }
    return bytes;
}

inline uint32_t le32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
           uint32_t(b[at + 3]) << 24;
}

inline uint16_t le16(const std::vector<uint8_t>& b, size_t at) {
    return uint16_t(b[at] | b[at + 1] << 8);
}

// An 8-bit gray or RGB page of the shared page generator.
struct Page {
    int width;
    int height;
    int samples;
    std::vector<uint8_t> pixels;
    RstHeader header() const {
        return RstHeader(width, height, 8, samples,
                         samples == 3 ? rst_color_type_rgb() : rst_color_type_gray());
    }
};

inline Page make_page(int width, int height, int samples, int seed) {
    return Page{width, height, samples,
                kv::test::make_page(width, height, samples, uint32_t(seed))};
}

// Writes 8-bit pages into one uncompressed TIFF file; true when every page was
// written and the file closed cleanly.
inline bool write_tiff_pages(const std::string& path, const std::vector<Page>& pages, uint32_t dpi,
                             uint32_t rows_per_strip, uint16_t byte_order = 0x4949) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return false;
    }
    bool ok = true;
    BufferedFileOutputStorage storage(f);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, byte_order);
    for (const Page& p : pages) {
        RstRoot* reader = RstReadRawFromByteArray::create(p.pixels.data(), p.header(),
                                                          p.width * p.samples, false, false);
        RstWriteTIFFOption option(dpi, dpi, 0, rows_per_strip);
        ok = rst_run_writer(rst_write_tiff_create(reader, m, &option)) == 1 && ok;
    }
    ok = RstWriteMultiPageManager::release(m) == 1 && ok;
    ok = storage.flush() && ok;
    storage.close();
    return ok && !storage.io_failed();
}

// Writes one page of any input (raw lines, runs or coded input, taken over)
// into a new TIFF file; true when the page was written and the file closed
// cleanly.
inline bool write_tiff_page(const std::string& path, RstRoot* input,
                            const RstWriteTIFFOption& option) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        input->end();
        return false;
    }
    BufferedFileOutputStorage storage(f);
    RstWriteTIFFMultiPageManager* m = RstWriteTIFFMultiPageManager::create(&storage, 0, 0x4949);
    RstWrite* writer = rst_write_tiff_create(input, m, &option);
    if (!writer) {
        input->end();
    }
    bool ok = writer && rst_run_writer(writer) == 1;
    ok = RstWriteMultiPageManager::release(m) == 1 && ok;
    ok = storage.flush() && ok;
    storage.close();
    return ok && !storage.io_failed();
}

// A JFIF stream of an 8-bit gray or RGB page at `dpi` (empty on failure).
inline std::vector<uint8_t> jfif_bytes(const Page& p, int dpi, int quality = 90,
                                       uint32_t sampling = RST_JPEG_SAMPLING_444) {
    MemoryOutputStorage mem;
    RstWriteJPEGOption option(dpi, dpi, quality, sampling);
    RstRoot* reader = RstReadRawFromByteArray::create(p.pixels.data(), p.header(),
                                                      p.width * p.samples, false, false);
    if (rst_run_writer(RstWriteJFIF::create(reader, &mem, &option, 0)) != 1) {
        return {};
    }
    return storage_bytes(mem);
}

// Where the entropy-coded data of a JPEG stream begins: just after its first
// scan header (0 when there is none).
inline size_t jpeg_scan_start(const std::vector<uint8_t>& jpeg) {
    for (size_t i = 2; i + 3 < jpeg.size();) {
        if (jpeg[i] != 0xFF) {
            return 0;
        }
        const uint8_t marker = jpeg[i + 1];
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        if (marker == 0xDA) {
            return i + 2 + length;
        }
        i += 2 + length;
    }
    return 0;
}

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff.h"

// One page of a TIFF file as the page reader delivers it: the lines it gave
// until its header's height or a read of 0, and what one read after that
// gave.
struct ReadTIFFPage {
    bool header_made = false;
    bool reader_made = false;
    int status = 0; // the header's
    uint32_t x_dpi = 0;
    uint32_t y_dpi = 0;
    RstHeader header; // the reader's
    int line_bytes = 0;
    int lines = 0;
    int read_after_last = -1;
    std::vector<uint8_t> bytes;
};

inline ReadTIFFPage read_tiff_page(InputStorage& storage, uint32_t page = 1, int8_t level = 3) {
    ReadTIFFPage r;
    storage.seek_from_begin(0);
    std::unique_ptr<RstReadTIFFHeader> h(RstReadTIFF::private_header(&storage, page, level));
    if (!h) {
        return r;
    }
    r.header_made = true;
    r.status = h->status;
    r.x_dpi = h->x_dpi();
    r.y_dpi = h->y_dpi();
    RstNodePtr node(RstReadTIFF::create(&storage, h.get()));
    h.reset(); // the reader keeps what it needs
    auto* reader = node.as<RstRead>();
    if (!reader) {
        return r;
    }
    r.reader_made = true;
    reader->header(r.header);
    r.line_bytes = reader->line_bytes();
    std::vector<uint8_t> line(size_t(r.line_bytes) + 64);
    while (r.lines < r.header.height) {
        int n = reader->read(line.data());
        if (n <= 0) {
            break;
        }
        r.bytes.insert(r.bytes.end(), line.begin(), line.begin() + n);
        ++r.lines;
    }
    if (r.lines == r.header.height) {
        r.read_after_last = reader->read(line.data());
    }
    return r;
}

inline ReadTIFFPage read_tiff_page(const std::vector<uint8_t>& file, uint32_t page = 1,
                                   int8_t level = 3) {
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    return read_tiff_page(storage, page, level);
}
