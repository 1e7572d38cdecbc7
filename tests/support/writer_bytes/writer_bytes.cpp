// kv_writer_bytes FOLDER: writes one file of every writer of the imaging
// library from generated pages into FOLDER: BMP, JPEG and JFIF, TIFF in
// every compression the writers produce, PDF, Vmz, JBIG T.85 and T.43 and
// the CCITT MH, MR and MMR streams, plus what the JPEG reader makes of the
// JPEG files. scripts/writer_bytes.sh prints a digest of each, so that a
// change meant to keep every output byte can be checked before and after.
// The pages and every setting are fixed: two runs of one build give the same
// bytes.
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/encode_mh.h"
#include "imaging/bilevel/jbig_option.h"
#include "imaging/bilevel/write_jbig.h"
#include "imaging/color/write_bmp.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/run_writer.h"
#include "imaging/core/status.h"
#include "imaging/core/write_code.h"
#include "imaging/formats/vmz_names.h"
#include "imaging/formats/write_vmz_manager.h"
#include "imaging/formats/write_vmz_src.h"
#include "imaging/jpeg/jpeg_option.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/write_jpeg.h"
#include "imaging/pdf/write_pdf.h"
#include "imaging/pdf/write_pdf_manager.h"
#include "imaging/tiff/write_tiff.h"
#include "imaging/tiff/write_tiff_multi_page_manager.h"
#include "tests/support/page_generator.h"
#include "tests/support/raster_rig.h"

namespace {

using kv::test::Raster;

// An 8-bit page, gray for one sample and RGB for three. The seed is handed to the generator, so
// changing a size or a seed in Pages changes the bytes of the files made from that page.
Raster page(int width, int height, int samples, uint32_t seed) {
    Raster r(width, height, 8, samples);
    r.header.color_type = samples == 3 ? rst_color_type_rgb() : rst_color_type_gray();
    r.bytes = kv::test::make_page(width, height, samples, seed);
    return r;
}

// A 1-bit page, 1 = black, from a gray page: dark pixels become black.
Raster bilevel(int width, int height, uint32_t seed) {
    Raster gray = page(width, height, 1, seed);
    Raster r(width, height, 1, 1);
    r.header.color_type = rst_color_type_gray_reverse();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Values 0 to 109 turn black and 110 upwards stays white. The leftmost pixel is the
            // high bit of its byte: x = 10 goes to byte 1 with the mask 0x80 >> 2 = 0x20.
            if (gray.line(y)[x] < 110) {
                r.line(y)[x / 8] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    return r;
}

// The same bits as a gray page (1 = white), as a scanner's line-art page.
Raster as_gray(Raster r) {
    for (uint8_t& b : r.bytes) {
        b = uint8_t(~b);
    }
    // The inversion above also turned the unused bits at the end of each line to 1, and they are
    // cleared here so that the padding stays zero. With a width of 333 and 42 bytes a line, pad is
    // 336 - 333 = 3 and the mask 0xF8. Only the last byte is touched, which is enough as long as
    // the padding is no more than one byte.
    int pad = r.line_bytes * 8 - r.header.width;
    for (int y = 0; y < r.header.height && pad > 0; ++y) {
        r.line(y)[r.line_bytes - 1] &= uint8_t(0xFF << pad);
    }
    r.header.color_type = rst_color_type_gray();
    return r;
}

// A 1-bit page of three samples (T.43 colour).
Raster bilevel_rgb(int width, int height, uint32_t seed) {
    Raster rgb = page(width, height, 3, seed);
    Raster r(width, height, 1, 3);
    r.header.color_type = rst_color_type_rgb();
    for (int y = 0; y < height; ++y) {
        // Counts samples, not pixels: the red, green and blue bits of a pixel follow one another
        // with no gap between pixels. Pixel 3 has samples 9, 10 and 11, which are the masks 0x40,
        // 0x20 and 0x10 of byte 1.
        for (int i = 0; i < width * 3; ++i) {
            // Here a set bit is a bright sample, the opposite of bilevel(), because the raster is
            // marked as RGB and not as reversed gray.
            if (rgb.line(y)[i] >= 128) {
                r.line(y)[i / 8] |= uint8_t(0x80 >> (i % 8));
            }
        }
    }
    return r;
}

// The input of every file, built once in main. Widths such as 203 and 333 are not multiples of 8,
// so their 1-bit lines end in a partly used byte; 1728, the usual fax width, fills whole bytes.
// The seeds all differ, so that no two pages start from the same one.
struct Pages {
    Raster gray = page(203, 157, 1, 1);
    Raster gray2 = page(130, 90, 1, 2);
    Raster rgb = page(203, 157, 3, 3);
    Raster rgb2 = page(96, 61, 3, 4);
    Raster bw = bilevel(1728, 120, 5);
    Raster bw2 = bilevel(203, 157, 6);
    Raster bw_gray = as_gray(bilevel(333, 77, 7));
    Raster bw_rgb = bilevel_rgb(250, 90, 8);
};

// A file storage over `path`; the body writes through it. True when the body
// succeeded and the file was closed cleanly.
bool with_file(const std::string& path, const std::function<bool(OutputStorage&)>& body) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::perror(path.c_str());
        return false;
    }
    BufferedFileOutputStorage storage(f);
    bool ok = false;
    // The imaging code may report a failure by throwing its status. It is caught here so that one
    // failing file is printed and counted while the run goes on to the next.
    try {
        ok = body(storage);
    } catch (const RstStatus& status) {
        std::fprintf(stderr, "%s: status %d\n", path.c_str(), status.code());
        ok = false;
    }
    // flush() stands on the left so that it is called even when the body failed; the other way
    // round, && would skip it.
    ok = storage.flush() && ok;
    storage.close();
    // Asked after close(), so that a write error noted at any point up to then still turns the
    // result to false.
    return ok && !storage.io_failed();
}

// Runs a writer to its end. A null writer, which is what a failed create gives, counts as a
// failure, so the callers can pass the result of create straight in. Only a return of 1 is
// success.
bool run(RstRoot* writer) {
    return writer && rst_run_writer(writer) == 1;
}

// ---------------------------------------------------------------------------
// BMP, JPEG, CCITT and JBIG streams

bool bmp(OutputStorage& out, const Raster& r) {
    return run(RstWriteBMP::create(kv::test::raster_reader(r), &out, 200, 300, 0));
}

// option may be null here, and jfif-rgb-default.jpg is made that way; jpeg() takes a reference and
// so needs one every time.
bool jfif(OutputStorage& out, const Raster& r, const RstWriteJPEGOption* option) {
    return run(RstWriteJFIF::create(kv::test::raster_reader(r), &out, option, 0));
}

bool jpeg(OutputStorage& out, const Raster& r, const RstWriteJPEGOption& option) {
    return run(RstWriteJPEG::create(kv::test::raster_reader(r), &out, &option, 0));
}

RstWriteJPEGOption jpeg_option(int quality, uint32_t sampling, int chroma_filter,
                               const RstColorType* write_type) {
    RstWriteJPEGOption o(150, 300, quality, sampling);
    o.chroma_filter = chroma_filter;
    // Kept as a pointer, so the colour type must outlive the option. A null one is passed on as it
    // is, as for q40_444.
    o.write_color_type = write_type;
    return o;
}

// Shared end of the CCITT streams: the encoder produces the codes and RstWriteCode, put on top of
// it, carries them to out. A null encoder is turned away before it can be wrapped.
bool coded(OutputStorage& out, RstRoot* encoder, bool bit_reverse) {
    return encoder && run(RstWriteCode::create(encoder, &out, bit_reverse));
}

bool mh(OutputStorage& out, const Raster& r, const RstMHOption& option) {
    return coded(out, RstEncodeMH::create(kv::test::raster_reader(r), &option), false);
}

bool mr(OutputStorage& out, const Raster& r, const RstMROption& option) {
    return coded(out, RstEncodeMR::create(kv::test::raster_reader(r), &option), false);
}

bool mmr(OutputStorage& out, const Raster& r, bool bit_reverse) {
    // A local option is enough: coded() runs the writer to its end before this function returns.
    RstMMROption option(1, 0, 0);
    return coded(out, RstEncodeMMR::create(kv::test::raster_reader(r), &option), bit_reverse);
}

bool t85(OutputStorage& out, const Raster& r, const RstEncodeJBIGT85Option& option) {
    return run(RstWriteJBIGT85::create(kv::test::raster_reader(r), &out, &option, 0));
}

bool t43(OutputStorage& out, const Raster& r, const RstEncodeJBIGT43Option& option) {
    return run(RstWriteJBIGT43::create(kv::test::raster_reader(r), &out, &option, 0));
}

// Every line the JPEG reader delivers for a file, at a scale, in full colour
// or as luminance only.
bool decoded(OutputStorage& out, const std::string& jpeg_path, int scale, bool luminance) {
    // Reads back a file that an earlier with_file() call has finished and closed. The storage is
    // declared before the reader made over it and stays alive until after end().
    BufferedFileInputStorage in;
    if (!in.open(jpeg_path)) {
        return false;
    }
    RstReadJPEG23Option option;
    option.scale_denominator = scale;
    if (luminance) {
        option.output_request = rst_color_type_gray();
    }
    RstRoot* reader = RstReadJPEG23::create(&in, nullptr, &option);
    if (!reader) {
        return false;
    }
    bool ok = true;
    // The lines go out back to back with no header, so size and format of the page do not show in
    // the .raw file. The write stands before && ok, so that the remaining lines are still written
    // after one of them failed.
    for (const std::vector<uint8_t>& line : kv::test::drain_lines(reader)) {
        ok = out.write(line.data(), int(line.size())) == int(line.size()) && ok;
    }
    reader->end();
    return ok;
}

// ---------------------------------------------------------------------------
// TIFF

struct TiffPage {
    // Borrowed, not owned: the raster must live until tiff() returns.
    const Raster* raster;
    // A function and not a value: tiff() calls it when the page's turn comes and keeps the result
    // in a local while the writer runs, so each page starts from a fresh option.
    std::function<RstWriteTIFFOption()> option;
    // Made from the raster in place of a raw reader (coded input), or none.
    std::function<RstRoot*(const Raster&)> input = nullptr;
};

// Writes all pages into one file through a shared manager. The byte order is the mark that opens a
// TIFF file: 0x4949 is "II", low byte first, and 0x4D4D is "MM", high byte first.
bool tiff(OutputStorage& out, const std::vector<TiffPage>& pages, uint16_t byte_order = 0x4949,
          uint32_t page_limit = 0) {
    RstWriteTIFFMultiPageManager* m =
        RstWriteTIFFMultiPageManager::create(&out, page_limit, byte_order);
    if (!m) {
        return false;
    }
    bool ok = true;
    for (const TiffPage& p : pages) {
        // With input set, the writer is fed an encoder's coded data in place of raw lines, and the
        // page's option has to name the matching compression.
        RstRoot* reader = p.input ? p.input(*p.raster) : kv::test::raster_reader(*p.raster);
        RstWriteTIFFOption option = p.option();
        // run() stands before && ok, so the pages after a failed one are still tried, while the
        // failure is kept in ok.
        ok = run(rst_write_tiff_create(reader, m, &option)) && ok;
    }
    // release() stands first so that the manager is let go after a failed page too. Its own result
    // counts as well: a file whose pages all succeeded still fails if the release does not return
    // 1.
    return RstWriteMultiPageManager::release(m) == 1 && ok;
}

std::function<RstWriteTIFFOption()> tiff_option(int encode_type, uint32_t rows, uint32_t dpi = 200,
                                                const RstCodingOption* coding = nullptr) {
    // The capture copies the numbers, but of coding only the pointer. What it points to must still
    // exist when tiff() calls the function: t85_stripes and t43_stripes live in main and
    // tiff_jpeg_option() returns a static.
    return [=] { return RstWriteTIFFOption(dpi, dpi, encode_type, rows, coding); };
}

// The second way to choose a coding: tiff_option() names it by the library's encode type, while
// this leaves that at 0 and sets the TIFF fields themselves. It reaches combinations such as
// aligned or bit-reversed data. The compression is the TIFF tag value, for example 3 for T.4 and 4
// for T.6.
std::function<RstWriteTIFFOption()> tiff_compression(uint32_t compression, uint32_t rows,
                                                     uint32_t t4_options = 0,
                                                     uint16_t fill_order = 1) {
    return [=] {
        RstWriteTIFFOption o(200, 100, 0, rows);
        o.compression = compression;
        o.t4_options = t4_options;
        o.fill_order = fill_order;
        return o;
    };
}

// The JPEG strips of the TIFF pages: YCbCr 4:2:2, as the page's option says.
const RstEncodeJPEGOption& tiff_jpeg_option() {
    // Built once and kept for the whole run, since the page's option holds a pointer to it. The
    // encoder in jpeg_coded() uses the same object, so the strips and what the TIFF page says of
    // them cannot drift apart.
    static const RstEncodeJPEGOption option = [] {
        RstEncodeJPEGOption o(85, RST_JPEG_SAMPLING_422);
        o.rgb_conversion = RST_JPEG_RGB_MATRIX12;
        return o;
    }();
    return option;
}

RstRoot* jpeg_coded(const Raster& r) {
    return RstEncodeJPEG::create(kv::test::raster_reader(r), &tiff_jpeg_option());
}

// An old-style JPEG page: one 4:4:4 stream, as its YCbCrSubSampling (1, 1) says.
RstRoot* jpeg_coded_444(const Raster& r) {
    RstEncodeJPEGOption option(85, RST_JPEG_SAMPLING_444);
    option.rgb_conversion = RST_JPEG_RGB_MATRIX12;
    return RstEncodeJPEG::create(kv::test::raster_reader(r), &option);
}

// Gives coded lines for a TIFF page to take in, with the same option values as
// ccitt-mh-aligned.g3.
RstRoot* mh_coded(const Raster& r) {
    RstMHOption option(0, 0, 0, 0, 1);
    return RstEncodeMH::create(kv::test::raster_reader(r), &option);
}

// ---------------------------------------------------------------------------
// PDF and Vmz

std::tm fixed_time() {
    // Fields not set below stay zero. tm_year counts from 1900 and tm_mon from 0, so 4 stands for
    // May.
    std::tm t{};
    t.tm_year = 2024 - 1900;
    t.tm_mon = 4;
    t.tm_mday = 17;
    t.tm_hour = 9;
    t.tm_min = 30;
    t.tm_sec = 5;
    return t;
}

bool pdf(OutputStorage& out,
         const std::vector<std::pair<const Raster*, RstWritePDFOption>>& pages) {
    // The clock is set on the class, not on one manager, so it goes in before create() and is
    // taken out again at the end. With the real time in its place, two runs could differ in the
    // dates they write.
    RstWritePDFManager::set_clock(&fixed_time);
    RstWritePDFManager* m = RstWritePDFManager::create(&out, nullptr, false);
    bool ok = m != nullptr;
    // Unlike tiff(), this stops at the first page that fails, and a failed create skips the loop
    // altogether.
    for (size_t i = 0; ok && i < pages.size(); ++i) {
        ok =
            run(RstWritePDF::create(kv::test::raster_reader(*pages[i].first), m, &pages[i].second));
    }
    if (m) {
        // close() comes before release(), and both stand left of && so that they are called after
        // a failed page too. Either one failing makes the whole file count as failed.
        ok = m->close() && ok;
        ok = RstWriteMultiPageManager::release(m) == 1 && ok;
    }
    RstWritePDFManager::set_clock(nullptr);
    return ok;
}

bool vmz(OutputStorage& out, const std::string& folder,
         const std::vector<std::pair<const Raster*, RstWriteVMZSRCParam>>& pages) {
    RstWriteVMZManager* m =
        RstWriteVMZManager::create(&out, RstVMZNames("kv_writer_bytes", folder));
    bool ok = m != nullptr;
    for (size_t i = 0; ok && i < pages.size(); ++i) {
        RstRoot* reader = kv::test::raster_reader(*pages[i].first);
        RstWriteVMZSRC* source = rst_write_vmz_src_create(reader, m, pages[i].second);
        // No writer was made to take the reader on, so it is ended here before the loop is left.
        if (!source) {
            reader->end();
            ok = false;
            break;
        }
        ok = run(source);
    }
    // The null test guards the release. With a manager, release() is called whether or not the
    // pages succeeded, and only then does ok decide.
    return m && RstWriteMultiPageManager::release(m) == 1 && ok;
}

RstWriteVMZSRCParam vmz_param(float dpi, int32_t bilevel_coding, uint32_t quality) {
    RstWriteVMZSRCParam p;
    // One value serves both directions, so these pages have square resolution, unlike those of
    // tiff_compression() with 200 and 100.
    p.x_resolution = p.y_resolution = dpi;
    p.bilevel_coding = bilevel_coding;
    p.jpeg_quality = quality;
    return p;
}

} // namespace

// Writes the table of files first, then decodes the JPEG files among them, since the second pass
// reads what the first left in the folder. The exit code is 0 when everything was written, 1 when
// at least one output failed and 2 for a wrong command line.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    // The table's functions capture the pages and the options below by reference, so all of them
    // must stay in scope until both loops are done.
    const Pages p;
    RstWriteJPEGOption q90_422 = jpeg_option(90, RST_JPEG_SAMPLING_422, 1, rst_color_type_ycbcr());
    RstWriteJPEGOption q75_420 = jpeg_option(75, RST_JPEG_SAMPLING_420, 2, rst_color_type_ycbcr());
    RstWriteJPEGOption q60_411 = jpeg_option(60, RST_JPEG_SAMPLING_411, 2, rst_color_type_ycbcr());
    RstWriteJPEGOption q40_444 = jpeg_option(40, RST_JPEG_SAMPLING_444, 1, nullptr);
    RstEncodeJBIGT85Option t85_stripes(32, 0, 0x08);
    RstEncodeJBIGT43Option t43_stripes(40, 0, 300, 0);

    using Body = std::function<bool(OutputStorage&)>;
    // File names with the functions that fill them; building the table writes nothing. To add an
    // output, add an entry. The ending of the name matters: one in .jpg is also picked up by the
    // second loop and brings five .raw files with it, four scales and one of luminance.
    const std::vector<std::pair<std::string, Body>> files = {
        {"bmp-gray.bmp", [&](OutputStorage& o) { return bmp(o, p.gray); }},
        {"bmp-rgb.bmp", [&](OutputStorage& o) { return bmp(o, p.rgb); }},
        {"bmp-bilevel.bmp", [&](OutputStorage& o) { return bmp(o, p.bw2); }},

        {"jfif-rgb-default.jpg", [&](OutputStorage& o) { return jfif(o, p.rgb, nullptr); }},
        {"jfif-gray.jpg", [&](OutputStorage& o) { return jfif(o, p.gray, &q90_422); }},
        {"jfif-rgb-422.jpg", [&](OutputStorage& o) { return jfif(o, p.rgb, &q90_422); }},
        {"jpeg-rgb-420-filtered.jpg", [&](OutputStorage& o) { return jpeg(o, p.rgb, q75_420); }},
        {"jpeg-rgb-411-filtered.jpg", [&](OutputStorage& o) { return jpeg(o, p.rgb2, q60_411); }},
        {"jpeg-rgb-plain.jpg", [&](OutputStorage& o) { return jpeg(o, p.rgb, q40_444); }},

        {"ccitt-mh.g3", [&](OutputStorage& o) { return mh(o, p.bw, RstMHOption(1, 0, 1, 0, 0)); }},
        {"ccitt-mh-aligned.g3",
         [&](OutputStorage& o) { return mh(o, p.bw2, RstMHOption(0, 0, 0, 0, 1)); }},
        {"ccitt-mr-k4.g3",
         [&](OutputStorage& o) { return mr(o, p.bw, RstMROption(1, 0, 0, 0, 4)); }},
        {"ccitt-mr-k2-aligned.g3",
         [&](OutputStorage& o) { return mr(o, p.bw2, RstMROption(1, 0, 0, 1, 2)); }},
        {"ccitt-mmr.g4", [&](OutputStorage& o) { return mmr(o, p.bw, false); }},
        {"ccitt-mmr-reversed.g4", [&](OutputStorage& o) { return mmr(o, p.bw2, true); }},

        {"jbig-t85.jbg",
         [&](OutputStorage& o) { return t85(o, p.bw, rst_default_jbig_t85_option()); }},
        {"jbig-t85-stripes.jbg", [&](OutputStorage& o) { return t85(o, p.bw2, t85_stripes); }},
        {"jbig-t43-rgb.jbg", [&](OutputStorage& o) { return t43(o, p.bw_rgb, t43_stripes); }},

        {"tiff-none-gray.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.gray, tiff_option(0, 64)}, {&p.gray2, tiff_option(0, 0, 300)}});
         }},
        {"tiff-none-rgb-be.tif",
         [&](OutputStorage& o) {
             // Strips of 7 rows do not divide the 61 rows of rgb2: eight full strips cover 56 rows
             // and leave 5 for the last. The 157 rows of rgb at 50 a strip leave 7.
             return tiff(o, {{&p.rgb, tiff_option(0, 50)}, {&p.rgb2, tiff_option(0, 7)}}, 0x4D4D);
         }},
        {"tiff-none-single.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.gray, tiff_option(0, 0)}}, 0x4949, 1);
         }},
        {"tiff-none-bilevel.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw_gray, tiff_option(0, 20)}});
         }},
        {"tiff-ccitt-rle.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw, tiff_compression(2, 50)}});
         }},
        {"tiff-ccitt-rle-copied.tif",
         [&](OutputStorage& o) {
             // The third member makes this a coded page: the MH data comes from mh_coded(), where
             // tiff-ccitt-rle.tif hands raw lines to the writer.
             return tiff(o, {{&p.bw2, tiff_compression(2, 0), mh_coded}});
         }},
        {"tiff-mh.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw, tiff_option(RST_ENCODE_MH, 40)},
                             {&p.bw_gray, tiff_option(RST_ENCODE_MH, 0)}});
         }},
        {"tiff-mh-aligned-reversed.tif",
         [&](OutputStorage& o) {
             // The T.4 options are bits: 4 asks for byte-aligned line ends with one-dimensional
             // coding. The last argument is fill order 2, which puts the first pixel in the low
             // bit.
             return tiff(o, {{&p.bw2, tiff_compression(3, 30, 4, 2)}});
         }},
        {"tiff-mr.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw, tiff_option(RST_ENCODE_MR, 64)}});
         }},
        {"tiff-mr-k2.tif",
         [&](OutputStorage& o) {
             // 5 is 1 + 4: two-dimensional coding together with the aligned line ends of the file
             // above.
             return tiff(o, {{&p.bw2, tiff_compression(3, 0, 5)}});
         }},
        {"tiff-mmr.tif",
         [&](OutputStorage& o) {
             return tiff(o,
                         {{&p.bw, tiff_option(RST_ENCODE_MMR, 50)},
                          {&p.bw_gray, tiff_option(RST_ENCODE_MMR, 0)}},
                         0x4D4D);
         }},
        {"tiff-mmr-reversed.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw2, tiff_compression(4, 0, 0, 2)}});
         }},
        {"tiff-jpeg.tif",
         [&](OutputStorage& o) {
             // The same option object goes to the page here and to the encoder in jpeg_coded().
             return tiff(o, {{&p.rgb, tiff_option(RST_ENCODE_JPEG, 0, 200, &tiff_jpeg_option()),
                              jpeg_coded}});
         }},
        {"tiff-old-jpeg.tif",
         [&](OutputStorage& o) {
             // Compression 6 is TIFF's old-style JPEG. It needs the 4:4:4 encoder, not the 4:2:2
             // one of the page above.
             return tiff(o, {{&p.rgb, tiff_compression(6, 0), jpeg_coded_444}});
         }},
        {"tiff-t85.tif",
         [&](OutputStorage& o) {
             return tiff(o, {{&p.bw, tiff_option(RST_ENCODE_JBIG_T85, 50)},
                             {&p.bw2, tiff_option(RST_ENCODE_JBIG_T85, 0, 200, &t85_stripes)}});
         }},
        {"tiff-t43.tif",
         [&](OutputStorage& o) {
             // One file with both kinds of input: a 1-bit colour page with the striped option and
             // an 8-bit gray page with no coding option given.
             return tiff(o, {{&p.bw_rgb, tiff_option(RST_ENCODE_JBIG_T43, 40, 300, &t43_stripes)},
                             {&p.gray2, tiff_option(RST_ENCODE_JBIG_T43, 0)}});
         }},
        {"tiff-packbits.tif",
         [&](OutputStorage& o) {
             // Three depths in one file: 8-bit gray, 1-bit and 8-bit RGB, each with its own number
             // of rows.
             return tiff(o, {{&p.gray, tiff_option(RST_ENCODE_PACKBITS, 60)},
                             {&p.bw_gray, tiff_option(RST_ENCODE_PACKBITS, 0)},
                             {&p.rgb2, tiff_option(RST_ENCODE_PACKBITS, 16)}});
         }},

        {"pdf-pages.pdf",
         [&](OutputStorage& o) {
             return pdf(o, {{&p.rgb, RstWritePDFOption(RST_ENCODE_JPEG, 200, false, 75, 0, 0)},
                            {&p.gray, RstWritePDFOption(RST_ENCODE_JPEG, 300, false, 50, 0, 90)},
                            {&p.bw, RstWritePDFOption(RST_ENCODE_MMR, 200, false, 75, 0, 0)},
                            {&p.bw2, RstWritePDFOption(RST_ENCODE_MH, 100, false, 75, 0, 180)},
                            {&p.gray2, RstWritePDFOption(RST_ENCODE_NONE, 200, false, 75, 0, 0)}});
         }},
        {"pdf-thumbnails.pdf",
         [&](OutputStorage& o) {
             return pdf(o, {{&p.rgb, RstWritePDFOption(RST_ENCODE_JPEG, 200, true, 75, 3, 0)},
                            {&p.bw, RstWritePDFOption(RST_ENCODE_MMR, 200, true, 75, 3, 0)}});
         }},
        {"vmz-pages.vmz",
         [&](OutputStorage& o) {
             return vmz(o, folder,
                        {{&p.bw, vmz_param(200, 3, 75)},
                         {&p.bw2, vmz_param(200, 1, 75)},
                         {&p.gray, vmz_param(150, 3, 60)},
                         {&p.rgb, vmz_param(300, 3, 90)}});
         }},
    };

    int failed = 0;
    for (const auto& [name, body] : files) {
        // A failure is counted and the loop goes on, so one run names every file that could not be
        // written.
        if (!with_file(folder + "/" + name, body)) {
            std::fprintf(stderr, "%s: not written\n", name.c_str());
            ++failed;
        }
    }
    // What the reader makes of the JPEG files: every scale, and luminance alone.
    for (const auto& [name, body] : files) {
        // The length test has to come first: for a name under four characters size() - 4 would
        // wrap round to a huge position, and compare() throws on one past the end.
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".jpg") != 0) {
            continue;
        }
        const std::string source = folder + "/" + name;
        for (int scale : {1, 2, 4, 8}) {
            // The whole source name is kept in front, as in jfif-gray.jpg.decoded-1-2.raw, so
            // outputs of different JPEG files cannot overwrite one another.
            std::string out = name + ".decoded-1-" + std::to_string(scale) + ".raw";
            if (!with_file(folder + "/" + out,
                           [&](OutputStorage& o) { return decoded(o, source, scale, false); })) {
                std::fprintf(stderr, "%s: not decoded\n", out.c_str());
                ++failed;
            }
        }
        std::string gray = name + ".decoded-luminance.raw";
        // Luminance is taken at full scale only; the scales above are all decoded without the gray
        // request.
        if (!with_file(folder + "/" + gray,
                       [&](OutputStorage& o) { return decoded(o, source, 1, true); })) {
            std::fprintf(stderr, "%s: not decoded\n", gray.c_str());
            ++failed;
        }
    }
    // Reduced to 0 or 1, since an exit status has room for only a small number and a plain count
    // could be cut off to 0.
    return failed == 0 ? 0 : 1;
}
