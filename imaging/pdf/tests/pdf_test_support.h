// Fixtures of the PDF writer tests: generated pages, storages that fill up,
// and documents written from a list of pages.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdf/write_pdf.h"

namespace pdf_test {

// A raster held in memory; reader() gives a new raw reader over it.
struct Page {
    RstHeader header;
    std::vector<uint8_t> pixels;
    int stride = 0;
    RstRoot* reader() const;
};

// Smooth colour ramps, so that JPEG coding has something real to code.
Page rgb_page(int width, int height);
Page gray_page(int width, int height);
// A 1-bit pattern of stripes and a diagonal; `reverse` labels it reversed gray.
Page bilevel_page(int width, int height, bool reverse);

// The bytes written into a memory storage.
std::string storage_bytes(MemoryOutputStorage& storage);
// Object numbers in the order their "N 0 obj" lines appear, each at the
// start of a line.
std::vector<int> object_order(const std::string& pdf);

// A memory storage that takes `limit` bytes and fails every write after them.
class FullStorage : public MemoryOutputStorage {
public:
    explicit FullStorage(int limit) : limit_(limit) {}
    // Room made again: writes succeed up to the new limit.
    void set_limit(int limit) { limit_ = limit; }
    int put(int c) override;
    int write(const void* buf, int n) override;

private:
    int limit_;
};

// The status code of a call that reports a failure (with the default
// observer, which throws); 1 when it returns.
int status_of(const std::function<void()>& call);

// Writes one page through the manager with the given option; false when the
// writer was refused or failed.
bool write_page(RstWritePDFManager* manager, const Page& page, const RstWritePDFOption* option);

// A whole document: the pages with one option each, into the storage;
// returns the manager's end status after release.
int write_document(OutputStorage* storage, const std::vector<Page>& pages,
                   const std::vector<RstWritePDFOption>& options, const RstPDFInfo* info = nullptr);

// The creation date of every test document: 2026-03-14 10:15:07.
std::tm fixed_time();

} // namespace pdf_test

namespace pdf_test {

// A page's JPEG bytes, coded by the library's encoder.
std::string jpeg_bytes(const Page& page, int quality);

// A reader that delivers `good_lines` lines of a gray page and then reports
// -13, as a broken input does.
RstRoot* failing_reader(int width, int height, int good_lines);

// The golden page: 1700 x 2200 RGB at 200 ppi coded as JPEG, with an 81 x 105
// JPEG thumbnail, written by driving the manager by hand in the page writer's
// order.
std::string golden_document();

} // namespace pdf_test
