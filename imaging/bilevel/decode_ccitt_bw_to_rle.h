// Decoder nodes of CCITT fax coding: MH, MR or MMR coded bytes in, one
// bilevel run-length line (form 15) out per read. Damaged data is tolerated:
// a faulty line comes out with the runs decoded before the fault, the fault is
// reported as a warning naming the pixel and the line, and decoding goes on
// with the next line. No line ever exceeds line_bytes().
#pragma once

#include <cstdint>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/decode_ccitt_line.h"
#include "imaging/core/counted_ptr.h"
#include "imaging/core/node.h"

// Status left by a line for the next read, besides those of the line
// decoders: 4 and 201 the EOL before the next line is already taken, 202 the
// end-of-page code was met and every further line is white.
constexpr int32_t RST_CCITT_EARLY_END = 202;

class RstDecodeCCITTBWToRLE : public RstProcess {
public:
    void header(RstHeader& h) const override;
    bool initiate() override;
    void reset() override;
    int line_bytes() const override { return int(line_size_); }

    int32_t status() const { return status_; }
    int32_t position() const { return position_; }

protected:
    explicit RstDecodeCCITTBWToRLE(RstRoot* input);
    // Reports the state of the line just read (nothing for status 1).
    void report(const char* prefix);
    // Counts the line; false after the last one. Status 202 delivers a
    // white line (the end pair alone) through `white`.
    bool begin_line(uint8_t* out, int& white);

    uint32_t lines_read_ = 0;
    uint32_t height_ = 0;
    RstBitsGettableCodeBuffer bits_;
    int32_t status_ = 1;
    int32_t position_ = 0;
    uint32_t line_size_ = 0;
    int width_ = 0;
};

// MR and MMR: the reference line, the last line decoded without error.
class RstDecodeCCITT2D : public RstDecodeCCITTBWToRLE {
public:
    bool initiate() override;
    void reset() override;

protected:
    using RstDecodeCCITTBWToRLE::RstDecodeCCITTBWToRLE;
    void keep_reference(const uint8_t* line, int bytes);
    RstRun* reference() { return reference_.as<RstRun>(); }

    RstBufferPtr reference_;
};

class RstDecodeMH : public RstDecodeCCITTBWToRLE {
public:
    // -2 no input, -3 an input whose encoding form is not MH.
    static RstDecodeMH* create(RstRoot* input, const RstMHOption* option = nullptr);
    bool initiate() override;
    int read(uint8_t* out) override;

private:
    RstDecodeMH(RstRoot* input, const RstMHOption& option);
    RstMHOption option_;
    RstDecodeCCITT1DLineMH line_;
};

class RstDecodeMR : public RstDecodeCCITT2D {
public:
    static RstDecodeMR* create(RstRoot* input, const RstMROption* option = nullptr);
    bool initiate() override;
    int read(uint8_t* out) override;
    void reset() override;

private:
    RstDecodeMR(RstRoot* input, const RstMROption& option);
    RstMROption option_;
    RstDecodeCCITT1DLineMR line_1d_;
    RstDecodeCCITT2DLine line_2d_;
    // The tag bit of the next line was taken by the end-code check (it is 1).
    bool tag_taken_ = false;
};

class RstDecodeMMR : public RstDecodeCCITT2D {
public:
    static RstDecodeMMR* create(RstRoot* input, const RstMMROption* option = nullptr);
    bool initiate() override;
    int read(uint8_t* out) override;

private:
    RstDecodeMMR(RstRoot* input, const RstMMROption& option);
    RstMMROption option_;
    RstDecodeCCITT2DLine line_2d_;
};
