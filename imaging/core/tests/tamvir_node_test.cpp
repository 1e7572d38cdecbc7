// A tiny procedural codec driven through the framework's line-codec nodes.
// Its stream: width and height as 16-bit values, then the raw lines.
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/header_tamvir.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/push_write_tamvir.h"
#include "imaging/core/read_tamvir.h"

#include "tests/support/imaging/packbits_support.h"

#include <memory>

namespace {

using namespace codec_test;

// Decoder side of the codec, called through the function pointers in `base`. `base` has to stay
// the first member, because the callbacks cast the RstInstanceTamvir pointer they get back to the
// whole struct.
struct TinyDecoder {
    RstInstanceTamvir base;
    RuvalinStream* stream;
    int width;
    // Compared with a count that starts at 0, so -1 never matches and 0 fails the first line.
    int fail_at; // line number whose result is `fail_code` (-1: none)
    int fail_code;
    int lines;
    // Points at a counter outside the decoder, so the count can still be read after end has
    // deleted the object.
    int* ended;

    // Reads the two 16-bit sizes and fills in the description. A negative result from read16 means
    // the stream gave no value and becomes -12. The format 0x00080048 is 8 bits per pixel in the
    // upper half and color code 72, gray, in the lower.
    static int begin(RstInstanceTamvir* i, void* record) {
        auto* self = reinterpret_cast<TinyDecoder*>(i);
        RuvalinStream* s = self->stream;
        int w = s->read16(s->handle), h = s->read16(s->handle);
        if (w < 0 || h < 0) {
            return -12;
        }
        self->width = w;
        *static_cast<RstTamvirDescription*>(record) = {w, h, 0x00080048, RST_TAMVIR_FLAGS, nullptr};
        return 1;
    }
    // The failure check comes before the read, so a failing line takes nothing from the stream,
    // and the count moves on either way. A short read gives -11.
    static int line(RstInstanceTamvir* i, void* out) {
        auto* self = reinterpret_cast<TinyDecoder*>(i);
        if (self->lines++ == self->fail_at) {
            return self->fail_code;
        }
        RuvalinStream* s = self->stream;
        return s->read(out, self->width, 1, s->handle) == 1 ? 1 : -11;
    }
    // Deletes the decoder, so the instance pointer must not be used after this call.
    static int end(RstInstanceTamvir* i) {
        auto* self = reinterpret_cast<TinyDecoder*>(i);
        ++*self->ended;
        delete self;
        return 1;
    }
};

class TinyReader : public RstReadRasterTamvir {
public:
    TinyReader(InputStorage* storage, int status, int fail_at, int fail_code)
        : RstReadRasterTamvir(storage), status_(status), fail_at_(fail_at), fail_code_(fail_code) {}
    // Runs once for the create and again for every reset, which `made` counts. A status other than
    // 1 gives an instance that only carries that failure, and no TinyDecoder is made, so `ended`
    // stays untouched.
    RstInstanceTamvir* create_instance() override {
        ++made;
        if (status_ != 1) {
            return rst_tamvir_instance_failed(status_);
        }
        // The inner braces fill `base` in the order status, begin, line, end, and the rest follows
        // the member order of TinyDecoder. The decoder keeps a pointer to this reader's `ended`,
        // so it has to be ended while the reader still exists.
        auto* d = new TinyDecoder{{1, TinyDecoder::begin, TinyDecoder::line, TinyDecoder::end},
                                  stream(),
                                  0,
                                  fail_at_,
                                  fail_code_,
                                  0,
                                  &ended};
        return &d->base;
    }
    // The holder owns the new reader until rst_create_end has finished it. The result is null when
    // the instance or its begin fails.
    static TinyReader* create(InputStorage* storage, int status = 1, int fail_at = -1,
                              int fail_code = 0) {
        RstNodePtr holder(new TinyReader(storage, status, fail_at, fail_code));
        return rst_create_end<TinyReader>(holder);
    }
    int made = 0;
    int ended = 0;

private:
    int status_;
    int fail_at_;
    int fail_code_;
};

// Sizes go out high byte first, and the pixels count up from `first`, wrapping at 256. For
// example, tiny_stream(3, 2, 10) is 0 3 0 2 followed by 10 to 15.
Bytes tiny_stream(int width, int height, uint8_t first) {
    Bytes b = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height)};
    for (int i = 0; i < width * height; ++i) {
        b.push_back(uint8_t(first + i));
    }
    return b;
}

class TamvirNodes : public QuietReports {};

TEST_F(TamvirNodes, RasterReaderDecodesFromTheStoragePositionOn) {
    Bytes file = {0xEE, 0xEE, 0xEE}; // bytes before the codec's data
    Bytes data = tiny_stream(3, 2, 10);
    file.insert(file.end(), data.begin(), data.end());
    ByteArrayInputStorage storage(file.data(), int(file.size()));
    // The reader has to take the current position, not the start of the storage, as the beginning
    // of its data, both now and after each reset. Starting at 0 would read the width from the 0xEE
    // filler.
    storage.seek_from_begin(3);
    RstNodePtr node(TinyReader::create(&storage));
    ASSERT_TRUE(node);
    auto* r = node.as<TinyReader>();
    RstHeader h(*r);
    EXPECT_EQ(h.width, 3);
    EXPECT_EQ(h.height, 2);
    EXPECT_EQ(h.color_type, rst_color_type_gray());
    EXPECT_EQ(read_all(r), (std::vector<Bytes>{{10, 11, 12}, {13, 14, 15}}));

    r->reset(); // a new instance, begun again, over the same window
    EXPECT_EQ(r->made, 2);
    EXPECT_EQ(r->ended, 1);
    EXPECT_EQ(r->skip(5), 2u) << "skip stops at the height";
    r->reset();
    EXPECT_EQ(read_all(r).size(), 2u);
    EXPECT_TRUE(reports().empty());
}

TEST_F(TamvirNodes, DecoderResultsOnTheWayThroughTheRasterReader) {
    // A positive code is a warning and the line counts as delivered; zero and negative codes are
    // failures. A -3 from the codec reaches the status channel as -4, while -13 passes unchanged.
    struct Case {
        int fail_code;
        int reported; // what the status channel gets for line 1
    } cases[] = {{2, 2}, {0, 0}, {-3, -4}, {-13, -13}};
    for (const Case& c : cases) {
        reports().clear();
        Bytes data = tiny_stream(2, 3, 1);
        ByteArrayInputStorage storage(data.data(), int(data.size()));
        RstNodePtr node(TinyReader::create(&storage, 1, 1, c.fail_code));
        auto* r = node.as<TinyReader>();
        Bytes line(2, 0xEE);
        EXPECT_EQ(r->read(line.data()), 2);
        // The raster reader still returns the full line size for a failed line, so a caller sees
        // the failure in the reports and the zeroed pixels, not in the count.
        EXPECT_EQ(r->read(line.data()), 2);
        if (c.fail_code > 0) {
            EXPECT_EQ(reports(), (std::vector<Report>{{c.reported, "RstReadTamvir::read()"}}));
            continue;
        }
        EXPECT_EQ(line, (Bytes{0, 0})) << "undelivered line zero-filled";
        std::fill(line.begin(), line.end(), 0xEE);
        EXPECT_EQ(r->read(line.data()), 2);
        EXPECT_EQ(line, (Bytes{0, 0}));
        EXPECT_EQ(r->read(line.data()), 0);
        EXPECT_EQ(reports(), (std::vector<Report>{{c.reported, "RstReadTamvir::read()"},
                                                  {c.reported, "RstReadTamvir::read()"}}))
            << "a failure stays a failure";
    }
}

TEST_F(TamvirNodes, DecoderFailureThrowsWithTheDefaultObserver) {
    delete rst_status_context()->replace_observer(new RstObserver);
    Bytes data = tiny_stream(2, 3, 1);
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    RstNodePtr node(TinyReader::create(&storage, 1, 0, -13));
    uint8_t line[2];
    try {
        node.as<TinyReader>()->read(line);
        ADD_FAILURE() << "no throw";
    } catch (const RstStatus& s) {
        EXPECT_EQ(s.code(), -13);
    }
}

TEST_F(TamvirNodes, FailedInstanceFailsTheRasterReaderCreate) {
    Bytes data = tiny_stream(2, 3, 1);
    ByteArrayInputStorage storage(data.data(), int(data.size()));
    EXPECT_EQ(TinyReader::create(&storage, -12), nullptr);
    EXPECT_EQ(reports(), (std::vector<Report>{{-12, "RstReadRasterTamvir::init()"}}));
    // A stream too short for the description: begin's failure is reported.
    reports().clear();
    // These two bytes give a width of 2, then the read of the height finds no data, and begin
    // returns -12.
    Bytes shorter = {0, 2};
    ByteArrayInputStorage cut(shorter.data(), 2);
    EXPECT_EQ(TinyReader::create(&cut), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].first, -12);
}

// --- the encoding side ------------------------------------------------------

struct TinyEncoder {
    // Has to stay the first member, as the callbacks cast a pointer to it back to the TinyEncoder.
    RstInstanceTamvir base;
    RuvalinStream* stream;
    int width;
    // Belongs to the writer, so a test can set the results after the writer has been created and
    // begun.
    std::vector<int>* results; // line results in turn; missing ones are 1
    int lines;
    int* ended;
    RstTamvirHeaderRecord* seen;

    // Keeps a copy of the record for the test to look at, remembers the width for the line calls,
    // and writes the 4-byte head that TinyDecoder::begin reads back.
    static int begin(RstInstanceTamvir* i, void* record) {
        auto* self = reinterpret_cast<TinyEncoder*>(i);
        auto* r = static_cast<RstTamvirHeaderRecord*>(record);
        *self->seen = *r;
        self->width = r->description.width;
        RuvalinStream* s = self->stream;
        return s->write16(r->description.width, s->handle) >= 0 &&
                       s->write16(r->description.height, s->handle) >= 0
                   ? 1
                   : -11;
    }
    // A result of 0 or less refuses the line and writes nothing. A positive result is returned
    // only after the line was written, so 2 is a warning about a line that is in the stream.
    // Refused lines also use up an entry of `results`.
    static int line(RstInstanceTamvir* i, void* in) {
        auto* self = reinterpret_cast<TinyEncoder*>(i);
        size_t n = size_t(self->lines++);
        int r = n < self->results->size() ? (*self->results)[n] : 1;
        if (r <= 0) {
            return r;
        }
        RuvalinStream* s = self->stream;
        return s->write(in, self->width, 1, s->handle) == 1 ? r : -11;
    }
    // The trailer goes out when the codec ends, before the writer flushes.
    static int end(RstInstanceTamvir* i) {
        // Writes through the stream and then frees the encoder, so it has to run while the stream
        // can still take bytes, and only once.
        auto* self = reinterpret_cast<TinyEncoder*>(i);
        self->stream->putc(0x7E, self->stream->handle);
        ++*self->ended;
        delete self;
        return 1;
    }
};

class TinyPushWriter : public RstPushWriteTamvir {
public:
    TinyPushWriter(OutputStorage* out, const RstHeader& h, int bit_reverse, int status,
                   int begin_result, int* ended)
        : RstPushWriteTamvir(out, h, bit_reverse), record_(h, 300), status_(status),
          begin_result_(begin_result), ended_(ended) {}
    // Only a status of 0 or less gives a failed instance. A status of 2 gives a working encoder
    // that carries a warning.
    RstInstanceTamvir* make_instance() override {
        if (status_ <= 0) {
            return rst_tamvir_instance_failed(status_);
        }
        auto* e =
            new TinyEncoder{{status_, TinyEncoder::begin, TinyEncoder::line, TinyEncoder::end},
                            stream(),
                            0,
                            &results,
                            0,
                            ended_,
                            &seen};
        return &e->base;
    }
    // The encoder's begin runs first, so the head is already written when a test's own result
    // takes the place of a successful 1. A real failure of begin is passed on as it is.
    int begin_instance() override {
        int r = instance()->begin(instance(), record_.data());
        return r == 1 ? begin_result_ : r;
    }
    static TinyPushWriter* create(OutputStorage* out, const RstHeader& h, int* ended,
                                  int bit_reverse = 0, int status = 1, int begin_result = 1) {
        RstPushWritePtr holder(
            new TinyPushWriter(out, h, bit_reverse, status, begin_result, ended));
        return rst_create_end<TinyPushWriter>(holder);
    }
    std::vector<int> results;
    RstTamvirHeaderRecord seen{};

private:
    RstWriteTamvirHeader record_;
    int status_;
    int begin_result_;
    // Lives in the test, because it is read after w->end() and also when create returned null.
    int* ended_;
};

TEST_F(TamvirNodes, LinesPassThroughTheCodecBothWaysUnchanged) {
    RstHeader h(5, 4, 8, 1, rst_color_type_gray(), 7);
    std::vector<Bytes> lines = {
        {1, 2, 3, 4, 5}, {0, 0, 0, 0, 0}, {255, 128, 7, 9, 11}, {6, 6, 6, 6, 6}};
    MemoryOutputStorage memory;
    int ended = 0;
    TinyPushWriter* w = TinyPushWriter::create(&memory, h, &ended);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->seen.description.format, 0x00080048u);
    EXPECT_EQ(w->seen.parameter, 300);
    EXPECT_EQ(w->seen.compression, 0x40000);
    EXPECT_EQ(w->line_bytes(), 5);
    for (const Bytes& l : lines) {
        EXPECT_EQ(w->write(l.data()), 5);
    }
    // The header's height of 4 limits the writer, so a fifth line is refused and does not disturb
    // the size checked below.
    EXPECT_EQ(w->write(lines[0].data()), 0) << "the height is reached";
    w->end();
    EXPECT_EQ(ended, 1);

    std::unique_ptr<InputStorage> in(memory.create_input_storage());
    ASSERT_TRUE(in);
    EXPECT_EQ(in->size(), 4 + 20 + 1) << "head, lines, trailer";
    // Declared after `in`, so the reader is destroyed first, while the storage it reads from still
    // exists. It stops at the height and never meets the trailer byte.
    RstNodePtr node(TinyReader::create(in.get()));
    ASSERT_TRUE(node);
    EXPECT_EQ(read_all(node.as<TinyReader>()), lines);
    EXPECT_TRUE(reports().empty());
}

TEST_F(TamvirNodes, CodecEndsBeforeTheWriterFlushesItsBuffer) {
    TempDir dir;
    std::string path = dir.file("out.bin");
    {
        FileOutputStorage file(path); // gets an output buffer of 8192 bytes
        int ended = 0;
        TinyPushWriter* w =
            TinyPushWriter::create(&file, RstHeader(2, 1, 8, 1, rst_color_type_gray()), &ended, 1);
        ASSERT_NE(w, nullptr);
        uint8_t line[2] = {0x01, 0x80};
        EXPECT_EQ(w->write(line), 2);
        // The trailer is written only as the codec ends, so this has to come before the file is
        // closed and read back.
        w->end();
        file.close();
    }
    // Bits of every byte reversed: 00 02 00 01 | 01 80 | 7E.
    EXPECT_EQ(read_bytes(path), (Bytes{0x00, 0x40, 0x00, 0x80, 0x80, 0x01, 0x7E}));
}

TEST_F(TamvirNodes, PushWriterRefusesFailedCodecsAndReportsLineResults) {
    RstHeader h(2, 3, 8, 1, rst_color_type_gray());
    // A status or begin result of 0 or less refuses the writer. Any other value than 1 is reported
    // as a warning, and the writer is made.
    struct Case {
        int status;
        int begin_result;
        bool made;
        std::vector<Report> reports;
    } cases[] = {
        {0, 1, false, {{0, "RstPushWriteTamvir::initiate()"}}},
        {-12, 1, false, {{-12, "RstPushWriteTamvir::initiate()"}}},
        {1, -50, false, {{-50, "RstPushWriteTamvir::initiate()"}}},
        {2, 1, true, {{2, "RstPushWriteTamvir::initiate()"}}},
        {1, 3, true, {{3, "RstPushWriteTamvir::initiate()"}}},
    };
    for (const Case& c : cases) {
        reports().clear();
        MemoryOutputStorage memory;
        int ended = 0;
        TinyPushWriter* w = TinyPushWriter::create(&memory, h, &ended, 0, c.status, c.begin_result);
        EXPECT_EQ(w != nullptr, c.made) << "status " << c.status;
        EXPECT_EQ(reports(), c.reports);
        if (w) {
            w->end();
        }
        // With a begin result of -50 the encoder already exists, so it has to be ended although
        // create returned null. With a status of 0 or -12 no TinyEncoder was made, and the counter
        // stays 0.
        EXPECT_EQ(ended, c.status > 0 ? 1 : 0) << "the codec is ended exactly once";
    }

    reports().clear();
    MemoryOutputStorage memory;
    int ended = 0;
    TinyPushWriter* w = TinyPushWriter::create(&memory, h, &ended);
    ASSERT_NE(w, nullptr);
    w->results = {2, 0, -13};
    uint8_t line[2] = {1, 2};
    EXPECT_EQ(w->write(line), 2) << "a warning takes the line";
    EXPECT_EQ(w->write(line), 0);
    EXPECT_EQ(w->write(line), 0);
    EXPECT_EQ(reports(), (std::vector<Report>{{2, "RstPushWriteTamvir::write()"},
                                              {0, "RstPushWriteTamvir::write()"},
                                              {-13, "RstPushWriteTamvir::write()"}}));
    w->end();
}

TEST_F(TamvirNodes, FailedCodecThrowsFromCreateWithTheDefaultObserver) {
    delete rst_status_context()->replace_observer(new RstObserver);
    MemoryOutputStorage memory;
    int ended = 0;
    try {
        TinyPushWriter::create(&memory, RstHeader(2, 3, 8, 1, rst_color_type_gray()), &ended, 0,
                               -12);
        ADD_FAILURE() << "no throw";
    } catch (const RstStatus& s) {
        EXPECT_EQ(s.code(), -12);
    }
}

} // namespace
