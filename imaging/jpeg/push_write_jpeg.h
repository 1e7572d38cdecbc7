// The JPEG push writer: lines pushed one at a time go through the engine's
// line encoder into an output storage.
#pragma once

#include <cstdint>

#include "imaging/core/header_tamvir.h"
#include "imaging/core/push_write.h"
#include "imaging/core/ruvalin_stream.h"
#include "imaging/core/tamvir.h"
#include "imaging/jpeg/jpeg_line_encoder.h"
#include "imaging/jpeg/jpeg_option.h"

// The raster header, its line-codec description and the JPEG header record
// made from them and from the option. The record carries this writer's own
// base quantisation pair: a writer never depends on the one made before it.
class RstWriteJPEGTamvirHeader : public RstWriteTamvirHeaderBase {
public:
    RstWriteJPEGTamvirHeader(const RstHeader& header, const RstWriteJPEGOption& option);
    ~RstWriteJPEGTamvirHeader() override = default;

    // Null after a failed construction.
    RstJPEGEncodeHeaderRecord* data() const { return record_.get(); }

private:
    void init();

    RstCountedPtr<RstJPEGEncodeHeaderRecord> record_;
    RstWriteJPEGOption option_;
    int32_t luminance_[64] = {};
    int32_t chrominance_[64] = {};
};

// A push writer that drives a line codec over a codec stream on its output.
class RstPushWriteJPEGTamvir : public RstPushWrite {
public:
    RstPushWriteJPEGTamvir(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                           const RstWriteJPEGOption& option);
    ~RstPushWriteJPEGTamvir() override;

    int write(const uint8_t* line) override;
    void header(RstHeader& header) const override;
    // Finishes the stream (the codec's end) and deletes the writer; a failure
    // is recorded as the last status, never thrown.
    void end() override;
    bool initiate() override;

    virtual RstInstanceTamvir* make_instance() = 0;
    virtual int begin_instance();

    RuvalinStream* stream();
    const RstWriteJPEGOption& option() const { return option_; }
    RstWriteJPEGTamvirHeader& tamvir_header() { return tamvir_header_; }
    // Bytes of one input line.
    int line_bytes() const { return line_bytes_; }

protected:
    RstWriteJPEGOption option_;
    RstWriteJPEGTamvirHeader tamvir_header_;
    RstInstanceTamvir* instance_ = nullptr;
    RuvalinStream* stream_ = nullptr;
    int line_bytes_;
    uint32_t lines_ = 0;
};

class RstPushWriteJPEG : public RstPushWriteJPEGTamvir {
public:
    // Null after a report: no or a failed storage -2; a header with a
    // colormap, a coded form, bits other than 8 or samples other than 1 or 3
    // -3; a negative quality -2. The stream head is in the storage when a
    // writer is returned.
    static RstPushWriteJPEG* create(OutputStorage* storage, const RstHeader* header,
                                    const RstWriteJPEGOption* option, int bit_reverse);
    RstInstanceTamvir* make_instance() override;

    // The application segment and RGB conversion chosen for a header.
    static int32_t marker_kind(const RstHeader& header, const RstWriteJPEGOption& option,
                               int* rgb_conversion);

private:
    using RstPushWriteJPEGTamvir::RstPushWriteJPEGTamvir;
};
