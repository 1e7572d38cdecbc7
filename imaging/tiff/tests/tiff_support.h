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
