// IMS bytes as the PDF converter's caller hands them over: the first two
// bytes choose the chunk size (a multiple of four, at most the input buffer),
// the rest is the stream, driven through the interface to the file's end.
// Every result must be a progress code or one of the library's failures.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/pdf/formatlib/fmtlib_pdf.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

// Separates the results the interface may return from those it must not: five progress codes pass
// by name, failures by range, and a value in a gap between the ranges counts as unknown. A failure
// code added outside these ranges has to be listed here, or the fuzzer aborts on it.
bool known(uint32_t r) {
    switch (r) {
    case FMTLIB_PDF_DONE:
    case FMTLIB_PDF_NEED_INPUT:
    case FMTLIB_PDF_OUTPUT:
    case FMTLIB_PDF_CONVERT:
    case FMTLIB_PDF_PAGE_ENDED:
        return true;
    default:
        return (r >= FMTLIB_PDF_ERR_SEQUENCE && r <= FMTLIB_PDF_ERR_INTERNAL) ||
               r == FMTLIB_PDF_ERR_MEMORY ||
               (r >= FMTLIB_PDF_ERR_IMS_WORD && r <= FMTLIB_PDF_ERR_24);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // With bit 0 clear the trace returns at once; otherwise refused inputs would spend their time
    // writing and flushing messages.
    g_fmtlib_pdf_log = 0;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return 0;
    }
    // The two bytes form a little-endian number whose remainder by 7725 gives chunks of 4 to 30900
    // bytes. Bytes 16 and 0, for instance, give 4 * 17 = 68.
    const size_t chunk = 4 * (1 + (size_t(data[0]) | size_t(data[1]) << 8) % 7725);
    data += 2;
    size -= 2;
    FMTLIBPdfParam* task = nullptr;
    FMTLIBPdfTaskInitParam init{&task, 4};
    if (FmtLibPdfTaskInit(1, &init) != 0) {
        std::abort();
    }
    uint8_t* out = nullptr;
    int32_t out_size = 0, inbuf = 0;
    FMTLIBPdfSecParam sec{};
    FMTLIBPdfSigParam sig{};
    FMTLIBPdfTime time{};
    const FMTLIBPdfFileParam file{"fuzz", &time, 0, &sec, &sig};
    FMTLIBPdfPageInfo page{};
    page.data_type = 1;
    uint32_t r = FmtLibPdfTaskInit2(1, task, "");
    // The first failure is carried down the chain and the calls after it are skipped, so the loop
    // judges the code that stopped the setup.
    r = r ? r : FmtLibPdfFileInit(1, task, &file);
    r = r ? r : FmtLibPdfPageInit(1, task, &page, &inbuf, &out, &out_size);
    r = r ? r : FmtLibPdfGetProcessData(1, task, &inbuf, &out, &out_size);
    size_t at = 0;
    bool file_end = false;
    for (int steps = 0; steps < 1000000; ++steps) {
        if (!known(r)) {
            std::abort();
        }
        if (r == FMTLIB_PDF_CONVERT) {
            r = FmtLibPdfConvertData(1, task, &inbuf, &out, &out_size);
        } else if (r == FMTLIB_PDF_OUTPUT) {
            if (out_size < 0 || out_size > 30928) {
                std::abort();
            }
            r = FmtLibPdfGetProcessData(1, task, &inbuf, &out, &out_size);
        } else if (r == FMTLIB_PDF_NEED_INPUT) {
            if (at < size) {
                const size_t n = size - at < chunk ? size - at : chunk;
                r = FmtLibPdfPutOriginalData(1, task, data + at, int32_t(n), &out, &out_size);
                at += n;
            } else {
                r = FmtLibPdfBufferEnd(1, task, &out, &out_size);
            }
        } else if (r == FMTLIB_PDF_PAGE_ENDED && !file_end) {
            // The page and the file are ended once: file_end sends a second PAGE_ENDED to the
            // break below.
            int32_t page_size = 0;
            r = FmtLibPdfPageEnd(1, task, &out, &out_size, &page_size);
            r = r ? r : FmtLibPdfFileEnd(1, task, &out, &out_size);
            file_end = true;
        } else {
            break;
        }
    }
    // Reached after a finished file, a failure or the step limit; the task is released here
    // because the next input makes its own.
    FmtLibPdfCancel(1, task);
    FmtLibPdfTaskEnd(1, task);
    return 0;
}
