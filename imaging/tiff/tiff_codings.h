// The one table of TIFF compressions: one row per Compression this library
// knows, saying what it reads as, which encode types name it when a page is
// written, whether a page writer produces it, which input it codes and with
// which coder, which coded input it carries as it stands, the option its
// decoder takes, and the decoder of its strips. The field record, the write
// options, the page writers, the encoding writer and the page readers all
// ask this table; none keeps a list of its own.
//
// LZW has a row so that pages read as LZW and LZW-coded input are known, but
// no writer produces it: it is not writable, and every page writer refuses
// it the same way (RstWriteTIFF::writable).
#pragma once

#include <cstdint>
#include <span>
#include <string>

class InputStorage;
class OutputStorage;
class RstCodingOption;
class RstHeader;
class RstRoot;
class RstTIFF6Header;
class RstWrite;
class RstWriteJPEGOption;

// What the decoder of one strip is made from.
struct RstTIFFStrip {
    InputStorage* storage;         // standing at the strip's first byte
    const RstHeader* header;       // the page's, with the strip's width and rows
    uint32_t byte_count;           // 0 when the file gives none
    const RstCodingOption* option; // the page's decoder option, or null
    uint32_t sampling;             // chroma sampling of uncompressed subsampled strips, or 0
};

struct RstTIFFCoding {
    // An encoder node over one strip's lines whose code lines RstWriteCode
    // writes; null after a report.
    using EncoderMaker = RstRoot* (*)(RstRoot* piece, const RstTIFF6Header& page);
    // A writer of one strip's own stream (the JPEG and JBIG writers), with
    // the page's fields, its coding option (or none) and bit reversal; null
    // after a report.
    using StripWriterMaker = RstWrite* (*)(RstRoot* piece, OutputStorage* strip,
                                           const RstTIFF6Header& page,
                                           const RstCodingOption* option, int bit_reverse);
    // A new decoder option for a page of this Compression; null when it
    // cannot be allocated.
    using DecoderOption = RstCodingOption* (*)(RstTIFF6Header& page);
    // A reader node of the strip's lines (raw, or run-length lines for the
    // CCITT codings); null after a report.
    using StripDecoder = RstRoot* (*)(const RstTIFFStrip& strip);

    static constexpr int kNoEncodeType = -1;

    uint32_t compression;
    // What messages and traces call it.
    const char* name;
    // What a page of this Compression reads as, and what it reads as when
    // T4Options asks for two-dimensional coding (the same where that bit
    // means nothing).
    int encode_type = kNoEncodeType;
    int two_dimensional_type = kNoEncodeType;
    // The encode types that name this Compression when a page is written
    // (kNoEncodeType where there is none).
    int written_for[2] = {kNoEncodeType, kNoEncodeType};
    // A page writer produces it.
    bool writable = false;
    // Codes 1-bit lines only: bilevel run-length input is taken, and gray
    // input is reversed first (the CCITT coders take 1 as black).
    bool bilevel_only = false;
    // How lines become a strip: an encoder (maker) or a strip writer, or
    // neither when no writer codes lines into it.
    EncoderMaker make = nullptr;
    StripWriterMaker write = nullptr;
    // Coded input of this encode type is carried as it stands under this
    // Compression, where written_for would name another.
    int copied_form = kNoEncodeType;
    // The decoder's option, or none for a Compression whose decoder takes
    // none.
    DecoderOption decoder_option = nullptr;
    // How a page reader decodes its strips.
    StripDecoder decode = nullptr;
};

// The JPEG writer's option for the strips of a JPEG page (Compression 6 or
// 7): the page's resolution in dots per inch, quality 75 and 4:2:0, or the
// settings of an RstEncodeJPEGOption coding option; RGB lines are coded as
// YCbCr, which the page then says (rst_tiff_jpeg_codes_ycbcr).
RstWriteJPEGOption rst_tiff_jpeg_strip_option(const RstTIFF6Header& page,
                                              const RstCodingOption* option,
                                              const RstHeader& lines);
// True when JPEG strips of these lines hold YCbCr converted from RGB.
bool rst_tiff_jpeg_codes_ycbcr(const RstHeader& lines);
// The page's resolution in dots per inch as the strip coders take it:
// numerator / denominator rounded for inches, times 2.54 for centimetres, 200
// for any other unit.
int rst_tiff_x_dpi(const RstTIFF6Header& page);
int rst_tiff_y_dpi(const RstTIFF6Header& page);

// Every row, in ascending Compression.
std::span<const RstTIFFCoding> rst_tiff_codings();
// The row of a Compression, or null for one this library does not know.
const RstTIFFCoding* rst_tiff_coding(uint32_t compression);
// The row a page written with this encode type gets, or null.
const RstTIFFCoding* rst_tiff_coding_for_encode_type(int encode_type);
// What messages call a Compression: its row's name, or "Compression n" for
// one this library does not know.
std::string rst_tiff_coding_name(uint32_t compression);
