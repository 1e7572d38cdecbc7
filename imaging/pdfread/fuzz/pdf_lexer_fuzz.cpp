// Fuzz target of the PDF reader's lexer, object grammars and filters. The
// first byte picks what the rest is: 0 tokens, 1 file objects, 2 content
// objects, 3 and up a stream dictionary's filter over the data (the rest of
// the input after the byte picks the filter and its parameters).
#include <cstdint>
#include <cstdio>
#include <string>

#include "imaging/core/file_storage.h"
#include "imaging/core/status.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_lexer.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_parser.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_reader.h"
#include "imaging/pdfread/pdf_stream.h"
#include "tests/support/temp_dir.h"

namespace {

// One directory and one path serve all runs of the process. The directory is constructed before
// the path and is therefore destroyed after it.
const std::string& scratch_file() {
    static kv::test::TempDir dir("kvfuzzpdflex");
    static const std::string path = dir.file("in.bin");
    return path;
}

const char* const kFilters[] = {
    "/Filter /ASCIIHexDecode",
    "/Filter /ASCII85Decode",
    "/Filter /RunLengthDecode",
    "/Filter /FlateDecode",
    "/Filter /LZWDecode",
    "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors 3 /Columns 5 >>",
    "/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 2 /Columns 7 >>",
    "/Filter /LZWDecode /DecodeParms << /Predictor 15 /BitsPerComponent 4 /Columns 9 >>",
};

// Drives one part of the reader over the file already opened. Each loop has a fixed or
// size-dependent limit, so a run ends even if the input never yields an end mark.
void run(int mode, size_t data_size) {
    PdfStream* s = pdf_stream_create(0, -1);
    if (mode == 0) {
        for (int i = 0; i < 100000 && pdf_next_token(s) > 0; ++i) {
        }
    } else if (mode == 1) {
        for (int i = 0; i < 10000 && pdf_parse_object(s)->kind != PDF_END; ++i) {
        }
    } else if (mode == 2) {
        for (int i = 0; i < 10000; ++i) {
            // The flag alternates from object to object, so one input exercises both settings of
            // the content grammar.
            PdfObject* o = pdf_parse_content_object(s, i % 2 == 0);
            if (o->kind == PDF_END) {
                break;
            }
            if (o->kind != PDF_OPERATOR) {
                pdf_push_operand(o);
            }
        }
    } else {
        PdfObject* o = pdf_read_object(s);
        if (pdf_is_stream(o)) {
            size_t n = 0;
            // The limit grows with the file, which bounds data that expands greatly: a file of
            // 1000 bytes is read for about 129,500 calls at most.
            while (pdf_stream_read(o->stream) >= 0 && n++ < data_size * 64 + 65536) {
            }
            pdf_stream_close(o->stream);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    // There are eight filters, hence 11 modes. A first byte of 16 gives mode 5, which is filter
    // entry 2, the run-length one.
    const int mode = data[0] % (3 + int(sizeof kFilters / sizeof kFilters[0]));
    std::string bytes;
    if (mode >= 3) {
        const std::string body(reinterpret_cast<const char*>(data + 1), size - 1);
        // The body is wrapped as a complete stream object with its true length, so the fuzzed
        // bytes reach the filter instead of failing in the dictionary.
        bytes = std::string("<< ") + kFilters[mode - 3] + " /Length " +
                std::to_string(body.size()) + " >>\nstream\n" + body + "\nendstream\n";
    } else {
        bytes.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    }
    const std::string& path = scratch_file();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        return 0;
    }
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    RstHandle& m = pdf_reader_mutex();
    // The parser calls name no reader and share the one opened here, so the mutex is taken before
    // the open.
    m.lock();
    RstMutexLock unlock(m);
    FileInputStorage file;
    file.open(path);
    if (pdf_reader_open(&file) == 0) {
        try {
            pdf_push_arena();
            // A PdfFailure is an ordinary answer to malformed input and ends the run quietly; any
            // other exception escapes and is seen by the fuzzer.
            run(mode, bytes.size());
        } catch (const PdfFailure&) {
        }
    }
    // Reached after a failed open and after a PdfFailure too, so the next run starts with a closed
    // reader.
    pdf_reader_close();
    return 0;
}
