// Exif headers of hand-made TIFF and JPEG files: the private tag record and
// its defaults, the pointer IFDs, the thumbnail, and the JPEG probe.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/tiff/read_exif.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/raster_rig.h"
#include "tests/support/tiff_builder.h"

using kv::test::TiffBuilder;
using namespace rst_tiff;

namespace {

// What varies between the hand-made files. The defaults give a complete file at 300 per inch, and
// a test changes just the field it is about.
struct ExifFile {
    // Entries of the Exif private IFD; the GPS IFD and an interoperability
    // IFD are always there.
    std::vector<TiffBuilder::Entry> private_tags;
    // ResolutionUnit as TIFF numbers it: 2 is the inch, 3 the centimetre.
    uint32_t unit = 2;
    uint32_t resolution = 300;
    bool thumbnail = true;
    // When false, the private IFD is still written, but no entry of IFD0 leads to it.
    bool exif_pointer = true;
};

// An Exif TIFF structure: IFD0 (resolution, the pointers), the private IFD,
// GPS and interoperability IFDs, IFD1 with a JPEG thumbnail.
std::vector<uint8_t> exif_tiff(const ExifFile& f, bool big = false) {
    // The structure is built from the inside out: an entry that points to an IFD needs its offset,
    // which is known only once that IFD has been added. So GPS and interoperability come first and
    // IFD0 last.
    TiffBuilder b(big);
    uint32_t gps = b.add_ifd(
        {b.typed(1, kTypeASCII, 2, {'N', 0}), b.rationals(2, {{35, 1}, {40, 1}, {0, 1}})});
    // The explicit length of 4 keeps the NUL that ends an ASCII value; a string made from the
    // literal alone would stop before it.
    uint32_t interop = b.add_ifd({b.ascii(1, std::string("R98\0", 4))});
    std::vector<TiffBuilder::Entry> tags = f.private_tags;
    tags.push_back(b.longs(kExifInteroperabilityIFD, {interop}));
    uint32_t exif = b.add_ifd(tags);
    // A next offset of 0 ends the chain, so without a thumbnail IFD0 is the only IFD in it.
    uint32_t thumb = 0;
    if (f.thumbnail) {
        std::vector<uint8_t> jpeg = jfif_bytes(make_page(32, 24, 3, 9), 72, 80);
        uint32_t at = b.append(jpeg);
        // IFD1 gets just the compression, 6 for JPEG in the old TIFF 6.0 manner, and the place and
        // length of the stream. It states no width or height, so a reader has to take them from
        // the stream.
        thumb = b.add_ifd({b.shorts(kTagCompression, {6}), b.longs(kTagJPEGInterchangeFormat, {at}),
                           b.longs(kTagJPEGInterchangeFormatLength, {uint32_t(jpeg.size())})});
    }
    std::vector<TiffBuilder::Entry> ifd0 = {b.ascii(kTagMake, std::string("Cam\0", 4)),
                                            b.rationals(kTagXResolution, {{f.resolution, 1}}),
                                            b.rationals(kTagYResolution, {{f.resolution, 1}}),
                                            b.shorts(kTagResolutionUnit, {uint16_t(f.unit)}),
                                            b.longs(kTagGPSIFD, {gps})};
    if (f.exif_pointer) {
        ifd0.push_back(b.longs(kTagExifIFD, {exif}));
    }
    // The thumbnail IFD hangs on IFD0 as its next IFD and not through a tag, which is where Exif
    // keeps it. As IFD0 was added last, the file header then has to be pointed at it.
    uint32_t first = b.add_ifd(ifd0, thumb);
    b.set_first_ifd(first);
    return b.bytes();
}

// A JPEG file without JFIF whose APP1 segment holds the Exif structure.
std::vector<uint8_t> exif_jpeg(const std::vector<uint8_t>& tiff) {
    std::vector<uint8_t> jfif = jfif_bytes(make_page(40, 30, 3, 2), 96, 85);
    // SOI, then the JFIF APP0 segment to drop.
    size_t app0_end = 4 + (size_t(jfif[4]) << 8 | jfif[5]);
    std::vector<uint8_t> out{0xFF, 0xD8, 0xFF, 0xE1};
    // Two bytes for the length itself, six for the identifier, then the structure. The field has
    // 16 bits, so tiff may be at most 65535 - 8 = 65527 bytes long; beyond that the high bits
    // would be lost.
    size_t length = 2 + 6 + tiff.size();
    // JPEG lengths are big-endian, whichever order the TIFF structure inside uses.
    out.push_back(uint8_t(length >> 8));
    out.push_back(uint8_t(length));
    out.insert(out.end(), {'E', 'x', 'i', 'f', 0, 0});
    out.insert(out.end(), tiff.begin(), tiff.end());
    out.insert(out.end(), jfif.begin() + long(app0_end), jfif.end());
    return out;
}

TEST(ReadExif, SRationalFromDouble) {
    struct Case {
        double x;
        RstSRational r;
    };
    // Fractions come out in lowest terms with the sign in the numerator, as -0.75 gives -3/4.
    // 1e300 fits no 32-bit numerator and gives 0/1.
    for (const Case& c : {Case{-99999, {-99999, 1}}, Case{0.5, {1, 2}}, Case{-0.75, {-3, 4}},
                          Case{3.25, {13, 4}}, Case{0, {0, 1}}, Case{1e300, {0, 1}}}) {
        RstSRational r(c.x);
        EXPECT_EQ(r.numerator, c.r.numerator) << c.x;
        EXPECT_EQ(r.denominator, c.r.denominator) << c.x;
    }
}

TEST(ReadExif, PrivateTagsAndTheirDefaults) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MM" : "II");
        // This builder only makes the entries, while exif_tiff() writes them with a builder of its
        // own. Both must be given the same byte order.
        TiffBuilder b(big);
        ExifFile f;
        // rationals() makes ShutterSpeedValue an unsigned RATIONAL on purpose, which is what
        // brings warning 13 below; the value 6/1 is still taken.
        f.private_tags = {b.rationals(kExifShutterSpeedValue, {{6, 1}}),
                          b.shorts(kExifExposureProgram, {2}),
                          b.typed(kExifFileSource, kTypeUndefined, 1, {3}),
                          // Exif 2.3 tags no record knows, between the others.
                          b.ascii(42033, std::string("123\0", 4)), b.shorts(42034, {1, 2, 3, 4})};
        std::vector<uint8_t> bytes = exif_tiff(f, big);
        // int8_t(255) is -1, the one level of the three at which absent tags are not filled in.
        // All three read the same bytes.
        for (int8_t level : {int8_t(3), int8_t(0), int8_t(255)}) {
            SCOPED_TRACE(int(level));
            StatusCapture capture;
            ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
            RstReadExifTIFFHeader h(&storage, level);
            EXPECT_GT(h.exif_status(), 0);
            const RstExif22PrivateTags& t = h.private_tags.tags;
            EXPECT_EQ(t.exposure_program, 2);
            EXPECT_EQ(t.file_source, 3);
            // The file holds neither ExifVersion nor ExposureTime, yet both have these values at
            // each level, -1 included, unlike the tags told apart by level below.
            EXPECT_EQ(t.exif_version, (std::vector<uint8_t>{'0', '2', '2', '0'}));
            EXPECT_EQ(t.exposure_time, RstRational(4294967295u, 1));
            EXPECT_EQ(t.shutter_speed_value, RstSRational(6, 1));
            EXPECT_TRUE(capture.has(13, "RstTIFFIFDReader::check_tag_type()"))
                << "ShutterSpeedValue is SRATIONAL";
            if (level == int8_t(255)) {
                // What an absent tag looks like when no default is filled in: 0xFF00 for the
                // colour space, -1 for the other two.
                EXPECT_EQ(t.color_space, 0xFF00);
                EXPECT_EQ(t.scene_type, -1);
                EXPECT_EQ(t.metering_mode, -1);
            } else {
                EXPECT_EQ(t.color_space, 1);
                EXPECT_EQ(t.scene_type, 1);
                EXPECT_EQ(t.metering_mode, 0);
                EXPECT_EQ(t.focal_plane_resolution_unit, 2);
            }
            // The IFDs behind the private one are read, its unknown tags
            // notwithstanding.
            EXPECT_EQ(h.private_tags.interoperability.ifd.entries.size(), 1u);
            EXPECT_EQ(h.gps.ifd.entries.size(), 2u);
            EXPECT_EQ(h.x_dpi(), 300u);
        }
    }
}

TEST(ReadExif, ThumbnailReadsAsItsJPEGStream) {
    std::vector<uint8_t> bytes = exif_tiff(ExifFile{});
    ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
    RstReadExifTIFFHeader h(&storage, 3);
    RstReadExifTIFFHeader* thumb = h.thumbnail();
    ASSERT_NE(thumb, nullptr);
    EXPECT_GT(thumb->exif_status(), 0);
    // IFD1 carries no size tags, so 32 by 24 can only have come from the header of the JPEG
    // stream.
    EXPECT_EQ(thumb->image_width, 32u);
    EXPECT_EQ(thumb->image_length, 24u);
    EXPECT_EQ(thumb->samples_per_pixel, 3u);
    EXPECT_EQ(thumb->photometric_interpretation, 6u);
    RstNodePtr reader(thumb->create_reader(&storage));
    ASSERT_TRUE(reader);
    kv::test::Raster got = kv::test::drain(reader.get());
    ASSERT_EQ(got.bytes.size(), size_t(32 * 24 * 3));

    // The file is a bare TIFF structure, so the offset in the tag counts from bytes.data() itself.
    // This storage covers the embedded stream and nothing else, and decoding it directly must give
    // the same samples as the thumbnail's reader.
    ByteArrayInputStorage jpeg(bytes.data() + thumb->jpeg_interchange_format,
                               int(thumb->jpeg_interchange_format_length));
    RstNodePtr decoder(RstReadJPEG::create(&jpeg, nullptr, nullptr));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(got.bytes, kv::test::drain(decoder.get()).bytes);
}

TEST(ReadExif, AnAdobeTransformOfZeroMakesTheStreamRGB) {
    // The decoder reads such a stream as RGB; its header must say so, or the
    // colour node would take the samples for YCbCr.
    const std::vector<uint8_t> ycc = exif_jpeg(exif_tiff(ExifFile{}));
    std::vector<uint8_t> rgb = ycc;
    // The end of APP1, found as in exif_jpeg(), is a boundary between segments, so a segment can
    // be put in there without disturbing its neighbours.
    const size_t app1_end = 4 + (size_t(rgb[4]) << 8 | rgb[5]);
    // An APP14 segment whose length of 14 is 2 for itself, 5 for "Adobe" and 7 for the fields
    // after it. The last byte is the transform, and 0 says that three components were not
    // converted to YCbCr.
    const std::vector<uint8_t> adobe{0xFF, 0xEE, 0,   14, 'A', 'd', 'o', 'b',
                                     'e',  0,    100, 0,  0,   0,   0,   0};
    rgb.insert(rgb.begin() + long(app1_end), adobe.begin(), adobe.end());
    // Both files hold the same compressed data, so any difference in colour type comes from the
    // added segment alone.
    for (const auto& [bytes, type] :
         {std::pair{ycc, rst_color_type_ycbcr()}, std::pair{rgb, rst_color_type_rgb()}}) {
        SCOPED_TRACE(type == rst_color_type_rgb() ? "Adobe 0" : "no Adobe");
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        std::unique_ptr<RstReadJPEGHeader> probed(RstReadJPEG::private_header(&storage));
        auto* exif = dynamic_cast<RstReadExifJPEGHeader*>(probed.get());
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(exif->data_color_type(), type);
        storage.seek_from_begin(0);
        RstNodePtr reader(exif->create_reader(&storage));
        ASSERT_TRUE(reader);
        EXPECT_EQ(RstHeader(*reader.get()).color_type, type);
    }
}

TEST(ReadExif, ShortApplicationSegmentsAreNoExif) {
    // APP1 segments whose data stop inside or right after the identifier.
    for (std::vector<uint8_t> data :
         {std::vector<uint8_t>{'E', 'x', 'i'}, std::vector<uint8_t>{'E', 'x', 'i', 'f'},
          std::vector<uint8_t>{'E', 'x', 'i', 'f', 0, 0}}) {
        // The length byte counts the two length bytes too: three bytes of data give 5. The data
        // here are short enough for the high byte to stay 0.
        std::vector<uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE1, 0, uint8_t(2 + data.size())};
        jpeg.insert(jpeg.end(), data.begin(), data.end());
        jpeg.insert(jpeg.end(), {0xFF, 0xD9});
        StatusCapture capture;
        ByteArrayInputStorage storage(jpeg.data(), int(jpeg.size()));
        // The header is made directly and not through the probe, so that its own status can be
        // seen. The longest of the three has the whole identifier, but no TIFF header after it.
        RstReadExifJPEGHeader h(&storage);
        EXPECT_EQ(h.status(), RST_E_FORMAT) << data.size();
        EXPECT_EQ(h.exif(), nullptr);
    }
}

TEST(ReadExif, TIFFAndJPEGEntries) {
    ExifFile none;
    // The GPS pointer and the thumbnail stay in this file; the missing pointer to the private IFD
    // is enough for it not to count as Exif.
    none.exif_pointer = false;
    const std::vector<uint8_t> plain_tiff = exif_tiff(none);
    const std::vector<uint8_t> jfif = jfif_bytes(make_page(8, 8, 1, 1), 72);
    for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<uint8_t>>>{
             {"TIFF without Exif", plain_tiff}, {"JFIF", jfif}}) {
        SCOPED_TRACE(name);
        StatusCapture capture;
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        std::unique_ptr<RstReadExifHeader> h(RstReadExif::private_header(&storage));
        EXPECT_EQ(h, nullptr);
        // gtest evaluates the streamed text only when the check fails, which is when codes is not
        // empty.
        EXPECT_TRUE(capture.codes.empty()) << capture.texts.front();
    }

    for (uint32_t unit : {2u, 3u}) {
        SCOPED_TRACE(unit);
        ExifFile f;
        f.unit = unit;
        // 118 per centimetre is 299.72 per inch and rounds to 300, so both units share the
        // expectations below.
        f.resolution = unit == 2 ? 300 : 118;
        const std::vector<uint8_t> jpeg = exif_jpeg(exif_tiff(f));
        ByteArrayInputStorage storage(jpeg.data(), int(jpeg.size()));
        std::unique_ptr<RstReadJPEGHeader> probed(RstReadJPEG::private_header(&storage));
        auto* exif = dynamic_cast<RstReadExifJPEGHeader*>(probed.get());
        ASSERT_NE(exif, nullptr) << "the JPEG probe gives the Exif header";
        EXPECT_EQ(exif->x_resolution(), 300);
        EXPECT_EQ(exif->y_dpi(), 300u);
        EXPECT_EQ(exif->raster_header()->width, 40);
        EXPECT_EQ(exif->data_color_type(), rst_color_type_ycbcr());

        // The probe has moved the position in the storage, and the second entry point must start
        // at SOI again.
        storage.seek_from_begin(0);
        std::unique_ptr<RstReadExifHeader> e(RstReadExif::private_header(&storage));
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(e->is_tiff());
        EXPECT_EQ(e->tiff_record()->make, "Cam");
        RstNodePtr main(e->create_reader(&storage));
        ASSERT_TRUE(main);
        // 30 lines belong to the main image; the thumbnail has 24.
        EXPECT_EQ(RstHeader(*main.get()).height, 30);
    }
}

} // namespace
