// A tiny procedural codec driven through the framework's line-codec nodes.
// Its stream: width and height as 16-bit values, then the raw lines.
#include "imaging/core/byte_array_storage.h"
#include "imaging/core/memory_storage.h"
#include "imaging/core/read_tamvir.h"

#include "imaging/core/tests/packbits_support.h"

#include <memory>

namespace {

using namespace codec_test;

struct TinyDecoder {
    RstInstanceTamvir base;
    RuvalinStream* stream;
    int width;
    int fail_at; // line number whose result is `fail_code` (-1: none)
    int fail_code;
    int lines;
    int* ended;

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
    static int line(RstInstanceTamvir* i, void* out) {
        auto* self = reinterpret_cast<TinyDecoder*>(i);
        if (self->lines++ == self->fail_at) {
            return self->fail_code;
        }
        RuvalinStream* s = self->stream;
        return s->read(out, self->width, 1, s->handle) == 1 ? 1 : -11;
    }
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
    RstInstanceTamvir* create_instance() override {
        ++made;
        if (status_ != 1) {
            return rst_tamvir_instance_failed(status_);
        }
        auto* d = new TinyDecoder{{1, TinyDecoder::begin, TinyDecoder::line, TinyDecoder::end},
                                  stream(),
                                  0,
                                  fail_at_,
                                  fail_code_,
                                  0,
                                  &ended};
        return &d->base;
    }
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
    Bytes shorter = {0, 2};
    ByteArrayInputStorage cut(shorter.data(), 2);
    EXPECT_EQ(TinyReader::create(&cut), nullptr);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].first, -12);
}

} // namespace
