/*
 * Reads a TIFF page through libtiff: the fields first, then the decoded strips, then the strips as
 * stored. During a call Quiet replaces libtiff's global handlers, and the thread-local complaints
 * pointer tells collect which string receives the text. libtiff_page sets that pointer before
 * TIFFOpen and clears it on each return, since it points into a local object. libtiff_pages leaves
 * it alone, so messages are dropped there.
 */
#include "tests/support/libtiff_page.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kv::test {

namespace {

// libtiff's complaints go to the page instead of stderr.
thread_local std::string* complaints = nullptr;

void collect(const char* module, const char* format, va_list args) {
    if (!complaints) {
        return;
    }
    char text[512];
    // Longer messages are cut to 511 characters.
    std::vsnprintf(text, sizeof text, format, args);
    *complaints += std::string(module ? module : "") + ": " + text + "\n";
}

// The set calls return the handler they replace, so building the object both installs the new
// handlers and remembers the old ones for the destructor.
struct Quiet {
    TIFFErrorHandler error = TIFFSetErrorHandler(collect);
    TIFFErrorHandler warning = TIFFSetWarningHandler(nullptr);
    ~Quiet() {
        TIFFSetErrorHandler(error);
        TIFFSetWarningHandler(warning);
    }
};

} // namespace

LibtiffPage libtiff_page(const std::string& path, int page, bool decode) {
    LibtiffPage p;
    Quiet quiet;
    complaints = &p.error;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        complaints = nullptr;
        return p;
    }
    if (!TIFFSetDirectory(t, tdir_t(page))) {
        p.error += "no such page";
        TIFFClose(t);
        complaints = nullptr;
        return p;
    }
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &p.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &p.height);
    // The defaulted calls fill in TIFF's default when the tag is absent, such as 1 for the sample
    // count; the plain ones leave the field at 0.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &p.samples);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &p.bits);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &p.photometric);
    TIFFGetFieldDefaulted(t, TIFFTAG_COMPRESSION, &p.compression);
    TIFFGetFieldDefaulted(t, TIFFTAG_ROWSPERSTRIP, &p.rows_per_strip);
    uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (p.photometric == PHOTOMETRIC_PALETTE &&
        TIFFGetField(t, TIFFTAG_COLORMAP, &red, &green, &blue)) {
        // One entry per sample value: 8 bits give 256 per colour, so 768 values in all, red first.
        size_t n = size_t(1) << p.bits;
        p.colormap.insert(p.colormap.end(), red, red + n);
        p.colormap.insert(p.colormap.end(), green, green + n);
        p.colormap.insert(p.colormap.end(), blue, blue + n);
    }
    uint32_t count = 0;
    const void* tables = nullptr;
    if (TIFFGetField(t, TIFFTAG_JPEGTABLES, &count, &tables) && tables) {
        const auto* b = static_cast<const uint8_t*>(tables);
        // The table belongs to libtiff, so it is copied before TIFFClose.
        p.jpeg_tables.assign(b, b + count);
    }
    bool ok = true;
    const tstrip_t strips = TIFFNumberOfStrips(t);
    if (decode) {
        const tmsize_t strip_size = TIFFStripSize(t);
        std::vector<uint8_t> strip(size_t(strip_size > 0 ? strip_size : 0));
        // Bits rounded up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2
        // bytes.
        const uint64_t line = (uint64_t(p.width) * p.samples * p.bits + 7) / 8;
        for (tstrip_t s = 0; s < strips && ok; ++s) {
            tmsize_t got = TIFFReadEncodedStrip(t, s, strip.data(), strip_size);
            ok = got >= 0;
            if (ok) {
                p.samples_bytes.insert(p.samples_bytes.end(), strip.begin(), strip.begin() + got);
            }
        }
        // Drops decoded rows past the image's height: with 2-byte lines and 5 rows, anything after
        // byte 10 goes.
        if (p.samples_bytes.size() > line * p.height) {
            p.samples_bytes.resize(size_t(line * p.height));
        }
    }
    uint64_t* sizes = nullptr;
    TIFFGetField(t, TIFFTAG_STRIPBYTECOUNTS, &sizes);
    for (tstrip_t s = 0; s < strips && ok && sizes; ++s) {
        std::vector<uint8_t> raw(static_cast<size_t>(sizes[s]));
        ok = TIFFReadRawStrip(t, s, raw.data(), tmsize_t(raw.size())) >= 0;
        // A strip that could not be read is still added, but ok is then false and the loop ends.
        p.raw_strips.push_back(std::move(raw));
    }
    TIFFClose(t);
    complaints = nullptr;
    p.ok = ok;
    return p;
}

int libtiff_pages(const std::string& path) {
    Quiet quiet;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) {
        return 0;
    }
    int n = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return n;
}

} // namespace kv::test
