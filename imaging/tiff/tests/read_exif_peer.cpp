// Exif files as exiftool writes them (no JFIF segment, resolution, GPS, a
// JPEG thumbnail in IFD1), read by the Exif readers and the JPEG probe;
// the thumbnail against djpeg's decoding of the stream exiftool embedded.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/tiff/read_exif.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/raster_rig.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

using namespace rst_tiff;

namespace {

// One exiftool run of the test below. The strings go into its arguments as they stand, and
// resolution counts in unit, so 118 with cm and 300 with inches both have to read back as 300 per
// inch.
struct ExifCase {
    const char* name;
    std::string byte_order; // exiftool's ExifByteOrder
    std::string unit;
    std::string resolution;
};

// A camera-like JPEG file: cjpeg's stream, its JFIF segment removed and an
// Exif structure added by exiftool, with the thumbnail exiftool embeds.
struct ExifFiles {
    // Paths, not contents. base is cjpeg's file with its JFIF segment untouched, which serves as
    // the file without Exif, and thumbnail is the stream that djpeg decodes for comparison.
    std::string jpeg, thumbnail, base;
};

ExifFiles make_exif_jpeg(kv::test::TempDir& temp, const ExifCase& c) {
    // Only the first name depends on the case. thumb.jpg and base.jpg are written anew by each
    // call in the same directory, so the paths of one call must be used up before the next call.
    ExifFiles f{temp.file(std::string("exif-") + c.byte_order + c.unit + ".jpg"),
                temp.file("thumb.jpg"), temp.file("base.jpg")};
    std::string page = temp.file("page.ppm"), small = temp.file("small.ppm");
    kv::test::write_pnm(page, 120, 80, 3, kv::test::make_page(120, 80, 3, 4));
    kv::test::write_pnm(small, 40, 24, 3, kv::test::make_page(40, 24, 3, 5));
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and this function
    // returns a struct. A failed tool is reported, but the steps after it still run.
    EXPECT_EQ(kv::test::run_with_files({"cjpeg", "-quality", "90"}, page, f.base), 0);
    EXPECT_EQ(kv::test::run_with_files({"cjpeg", "-quality", "80"}, small, f.thumbnail), 0);
    // exiftool edits its file in place, so it gets a copy and base stays as cjpeg wrote it.
    kv::test::write_bytes(f.jpeg, kv::test::read_bytes(f.base));
    // An empty value deletes a tag and "<=" takes the value from a file. ShutterSpeedValue is
    // given in seconds but stored as a base-2 logarithm: log2(1/0.01) is about 6.64386, which
    // exiftool writes as 13301/2002, the fraction the test looks for.
    kv::test::ToolResult r = kv::test::run_tool(
        {"exiftool", "-q", "-overwrite_original", "-JFIF:all=", "-ExifByteOrder=" + c.byte_order,
         "-XResolution=" + c.resolution, "-YResolution=" + c.resolution,
         "-ResolutionUnit=" + c.unit, "-GPSLatitude=35.5", "-GPSLatitudeRef=N",
         "-GPSLongitude=139.7", "-GPSLongitudeRef=E", "-ThumbnailImage<=" + f.thumbnail,
         "-Make=Cam", "-DateTimeOriginal=2024:01:02 03:04:05", "-ShutterSpeedValue=0.01", f.jpeg});
    EXPECT_TRUE(r.ok()) << r.err;
    // The tags exiftool adds to a new Exif IFD go, so that their defaults
    // show.
    r = kv::test::run_tool({"exiftool", "-q", "-overwrite_original",
                            "-ExifVersion=", "-ColorSpace=", "-ComponentsConfiguration=",
                            "-FlashpixVersion=", f.jpeg});
    EXPECT_TRUE(r.ok()) << r.err;
    return f;
}

// The luma djpeg gives of a JPEG file.
std::vector<uint8_t> djpeg_luma(const std::string& jpeg, kv::test::TempDir& temp) {
    std::string out = temp.file("luma.pgm");
    kv::test::ToolResult r =
        kv::test::run_tool({"djpeg", "-dct", "int", "-grayscale", "-outfile", out, jpeg});
    EXPECT_TRUE(r.ok()) << r.err;
    kv::test::Pnm pnm;
    kv::test::parse_pnm(kv::test::read_bytes(out), pnm);
    return pnm.pixels;
}

// Sets the field type of `tag` in the IFD at `ifd` of a TIFF structure.
void set_type(std::vector<uint8_t>& tiff, size_t ifd, uint16_t tag, uint16_t type) {
    // The first byte of the byte order mark decides how fields are read and written here. Since
    // ifd counts from the start of the structure, tiff must begin at that mark and not at the
    // start of a JPEG file.
    const bool big = tiff[0] == 'M';
    auto get16 = [&](size_t at) {
        return big ? uint16_t(tiff[at] << 8 | tiff[at + 1])
                   : uint16_t(tiff[at + 1] << 8 | tiff[at]);
    };
    for (size_t i = 0, n = get16(ifd); i < n; ++i) {
        // An IFD is a 2-byte count followed by 12-byte entries, so in an IFD at 8 the entry with i
        // = 1 starts at 8 + 2 + 12 = 22.
        size_t e = ifd + 2 + 12 * i;
        if (get16(e) == tag) {
            // The type is the 16-bit field after the tag, and only its low byte is filled from the
            // argument, so it must be below 256. RATIONAL, 5, becomes 00 05 in an MM file and 05
            // 00 in an II file.
            tiff[e + 2] = big ? 0 : uint8_t(type);
            tiff[e + 3] = big ? uint8_t(type) : 0;
        }
    }
}

TEST(ReadExifPeer, ExiftoolFiles) {
    REQUIRE_TOOLS("exiftool", "cjpeg", "djpeg");
    kv::test::TempDir temp;
    // 118 per centimetre is 118 * 2.54 = 299.72 per inch, which rounds to the same 300 as the
    // first case, so the checks in the loop need no case of their own.
    const ExifCase cases[] = {{"big-endian, inch", "MM", "inches", "300"},
                              {"little-endian, centimetre", "II", "cm", "118"}};
    for (const ExifCase& c : cases) {
        SCOPED_TRACE(c.name);
        ExifFiles f = make_exif_jpeg(temp, c);
        std::vector<uint8_t> bytes = kv::test::read_bytes(f.jpeg);

        // The JPEG probe gives the Exif header.
        StatusCapture capture;
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        std::unique_ptr<RstReadJPEGHeader> probed(RstReadJPEG::private_header(&storage));
        // The cast is itself a check: the probe returns the general JPEG header type, and only a
        // file recognised as Exif gives the derived one. probed keeps ownership, and exif and the
        // pointers taken from it are borrowed.
        auto* exif = dynamic_cast<RstReadExifJPEGHeader*>(probed.get());
        ASSERT_NE(exif, nullptr);
        EXPECT_EQ(exif->status(), 1);
        EXPECT_EQ(exif->x_resolution(), 300);
        EXPECT_EQ(exif->y_resolution(), 300);
        EXPECT_EQ(exif->raster_header()->width, 120);
        EXPECT_EQ(exif->raster_header()->height, 80);
        EXPECT_EQ(exif->raster_header()->color_type, rst_color_type_ycbcr());
        EXPECT_EQ(exif->tiff_record()->make, "Cam");

        // The private tags, their defaults, the GPS IFD.
        RstReadExifTIFFHeader* tiff = exif->exif();
        ASSERT_NE(tiff, nullptr);
        const RstExif22PrivateTags& tags = tiff->private_tags.tags;
        EXPECT_EQ(tags.date_time_original, "2024:01:02 03:04:05");
        // ColorSpace and ExifVersion were deleted from the file and ExposureTime was never given,
        // so the values expected for them further down come from the reader and not from exiftool.
        EXPECT_EQ(tags.shutter_speed_value, RstSRational(13301, 2002));
        EXPECT_EQ(tags.color_space, 1);
        EXPECT_EQ(tags.file_source, 3);
        EXPECT_EQ(tags.scene_type, 1);
        EXPECT_EQ(tags.exif_version, (std::vector<uint8_t>{'0', '2', '2', '0'}));
        EXPECT_EQ(tags.exposure_time, RstRational(4294967295u, 1));
        // Four GPS tags are given on the command line; the fifth entry is the GPSVersionID that
        // exiftool adds to a new GPS IFD.
        EXPECT_EQ(tiff->gps.ifd.entries.size(), 5u);
        for (int code : capture.codes) {
            EXPECT_GT(code, 0) << "only warnings (cjpeg's thumbnail has a JFIF without units)";
        }

        // At level -1 (255 as a byte) nothing is filled in.
        exif->exif_storage()->seek_from_begin(0);
        // 255 converted to int8_t is -1. The header is read a second time from the Exif storage,
        // whose offset 0 is the TIFF structure and not the JPEG file around it.
        RstReadExifTIFFHeader raw(exif->exif_storage(), int8_t(255));
        EXPECT_EQ(raw.private_tags.tags.color_space, 0xFF00);
        EXPECT_EQ(raw.private_tags.tags.date_time_original, "2024:01:02 03:04:05");

        // The thumbnail, IFD1, reads as its JPEG stream: luma as djpeg's.
        RstReadExifTIFFHeader* thumb = tiff->thumbnail();
        ASSERT_NE(thumb, nullptr);
        EXPECT_EQ(thumb->image_width, 40u);
        EXPECT_EQ(thumb->image_length, 24u);
        // The reader gets the Exif storage because the offsets in IFD1 count from the start of the
        // TIFF structure; in the storage of the whole file they would point elsewhere.
        RstNodePtr reader(thumb->create_reader(exif->exif_storage()));
        ASSERT_TRUE(reader);
        kv::test::Raster lines = kv::test::drain(reader.get());
        std::vector<uint8_t> luma;
        // Each pixel is three bytes with Y first, so 40 * 24 * 3 = 2880 bytes give 960 luma
        // values. This only works while the reader leaves the samples in YCbCr.
        for (size_t i = 0; i < lines.bytes.size(); i += 3) {
            luma.push_back(lines.bytes[i]);
        }
        EXPECT_EQ(luma, djpeg_luma(f.thumbnail, temp));

        // The main image reads with the JPEG reader.
        storage.seek_from_begin(0);
        std::unique_ptr<RstReadExifHeader> e(RstReadExif::private_header(&storage));
        ASSERT_NE(e, nullptr);
        RstNodePtr main(e->create_reader(&storage));
        ASSERT_TRUE(main);
        // A height of 80 tells the main image from the thumbnail, which has 24 lines.
        EXPECT_EQ(kv::test::drain(main.get()).header.height, 80);

        // ShutterSpeedValue given as RATIONAL is taken with warning 13.
        const size_t tiff_at = 4 + 2 + 6; // SOI, APP1 marker and length, "Exif\0\0"
        // The offset of 12 holds only if APP1 follows SOI at once, which it does here because the
        // JFIF segment was removed.
        ASSERT_EQ(bytes[2], 0xFF);
        ASSERT_EQ(bytes[3], 0xE1);
        std::vector<uint8_t> structure(bytes.begin() + long(tiff_at), bytes.end());
        ByteArrayInputStorage s(structure.data(), int(structure.size()));
        // The patch comes after s was made on the vector's data but before the header is read, so
        // the vector must not be resized in between. exif_ifd counts from the start of the
        // structure and therefore fits this copy too.
        set_type(structure, tiff->exif_ifd, kExifShutterSpeedValue, kTypeRational);
        StatusCapture warned;
        RstReadExifTIFFHeader patched(&s, 0);
        // RATIONAL and SRATIONAL are both two 32-bit words, and 13301 and 2002 are below 2^31, so
        // the new type leaves the value as it was.
        EXPECT_EQ(patched.private_tags.tags.shutter_speed_value, RstSRational(13301, 2002));
        EXPECT_TRUE(warned.has(13, "RstTIFFIFDReader::check_tag_type()"));
    }
}

TEST(ReadExifPeer, FilesWithoutExifAndExifTIFF) {
    REQUIRE_TOOLS("exiftool", "cjpeg", "tiffcp");
    kv::test::TempDir temp;
    ExifFiles f = make_exif_jpeg(temp, {"", "MM", "inches", "300"});
    {
        StatusCapture capture;
        std::vector<uint8_t> base = kv::test::read_bytes(f.base);
        ByteArrayInputStorage storage(base.data(), int(base.size()));
        EXPECT_EQ(std::unique_ptr<RstReadExifHeader>(RstReadExif::private_header(&storage)),
                  nullptr);
        EXPECT_TRUE(capture.codes.empty()) << "no Exif: -12, silently";
    }
    // A TIFF file with an Exif IFD.
    std::string page = temp.file("page.pgm"), tiff = temp.file("page.tif");
    std::vector<uint8_t> pixels = kv::test::make_page(64, 40, 1, 6);
    kv::test::write_pnm(page, 64, 40, 1, pixels);
    ASSERT_TRUE(kv::test::run_tool({"convert", page, "-compress", "LZW", tiff}).ok());
    // The "#" makes exiftool take 2 as the stored number and not as a text to look up. Writing
    // this tag is also what gives the file its Exif IFD.
    kv::test::ToolResult r =
        kv::test::run_tool({"exiftool", "-q", "-overwrite_original", "-ExposureProgram#=2",
                            "-XResolution=300", "-YResolution=300", "-ResolutionUnit=inches",
                            "-GPSLatitude=1", "-GPSLatitudeRef=S", tiff});
    ASSERT_TRUE(r.ok()) << r.err;
    std::vector<uint8_t> bytes = kv::test::read_bytes(tiff);
    ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
    StatusCapture capture;
    std::unique_ptr<RstReadExifHeader> e(RstReadExif::private_header(&storage));
    ASSERT_NE(e, nullptr) << (capture.texts.empty() ? "" : capture.texts.back());
    EXPECT_TRUE(e->is_tiff());
    EXPECT_EQ(e->x_dpi(), 300u);
    auto* record = dynamic_cast<RstReadExifTIFFHeader*>(e.get());
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->private_tags.tags.exposure_program, 2);
    EXPECT_GT(record->gps.ifd.entries.size(), 0u);
    RstNodePtr reader(e->create_reader(&storage));
    ASSERT_TRUE(reader);
    // LZW loses nothing, so the 64 * 40 = 2560 bytes must come back exactly as they were made.
    EXPECT_EQ(kv::test::drain(reader.get()).bytes, pixels);
}

} // namespace
