// The JPEG push writer: lines pushed one at a time go through the engine's
// line encoder into an output storage.
#pragma once

#include <cstdint>

#include "imaging/core/header_tamvir.h"
#include "imaging/core/push_write_tamvir.h"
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

// The line-codec push writer with the JPEG option and header record.
class RstPushWriteJPEGTamvir : public RstPushWriteTamvir {
public:
    RstPushWriteJPEGTamvir(OutputStorage* storage, const RstHeader& header, int bit_reverse,
                           const RstWriteJPEGOption& option);
    ~RstPushWriteJPEGTamvir() override = default;

    // The input header with encoding form 4 (JPEG).
    void header(RstHeader& header) const override;
    bool initiate() override;
    int begin_instance() override;

    const RstWriteJPEGOption& option() const { return option_; }
    RstWriteJPEGTamvirHeader& tamvir_header() { return tamvir_header_; }

protected:
    RstWriteJPEGOption option_;
    RstWriteJPEGTamvirHeader tamvir_header_;
};

class RstPushWriteJPEG : public RstPushWriteJPEGTamvir {
public:
    // Null after a report: no or a failed storage -2; lines the encoder does
    // not code (rst_jpeg_codable_header) -3; an option it does not code with
    // (rst_jpeg_codable_option) -2. Without an option, the writers' default.
    // The stream head is in the storage when a writer is returned.
    static RstPushWriteJPEG* create(OutputStorage* storage, const RstHeader* header,
                                    const RstWriteJPEGOption* option, int bit_reverse);
    RstInstanceTamvir* make_instance() override;

    // The application segment and RGB conversion chosen for a header.
    static int32_t marker_kind(const RstHeader& header, const RstWriteJPEGOption& option,
                               int* rgb_conversion);

private:
    using RstPushWriteJPEGTamvir::RstPushWriteJPEGTamvir;
};
