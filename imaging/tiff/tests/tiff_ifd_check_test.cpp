// The interpretation and consistency check of page IFDs, one table of files
// read at every level from -1 (no validation) to 3 (the nested JPEG stream
// of old-style JPEG pages read too).
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/tiff_builder.h"

using kv::test::TiffBuilder;
using namespace rst_tiff;

namespace {

// Each step between neighbouring levels matters to some case: -1 to 0 for RowsPerStrip, 0 to 1 for
// the repairs, 1 to 2 for the sign of the status, and 2 to 3 for the nested stream.
const int8_t kLevels[] = {-1, 0, 1, 2, 3};

// The status a check sets: -code up to level 1, code above.
int leveled(int8_t level, int code) {
    // For example, code 203 is expected as -203 at level 1 and as 203 at level 2. Cases whose
    // status does not change sign compare with the plain number instead.
    return level <= 1 ? -code : code;
}

// One case is a builder of file bytes and a check that is run once for each level. The check gets
// the level because the same bytes can lead to different page fields and reports.
struct LevelCase {
    const char* name;
    std::function<std::vector<uint8_t>()> file;
    std::function<void(int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c)> check;
};

// A one-strip page of the builder with the given entries replacing the
// standard ones.
std::vector<uint8_t> one_page(uint16_t samples, uint16_t bits, uint16_t photometric,
                              uint16_t compression,
                              std::function<std::vector<TiffBuilder::Entry>(TiffBuilder&)> extra) {
    TiffBuilder b;
    // The product is taken before the division, which drops a remainder, and the added byte makes
    // up for that: 12 one-bit samples give 12 / 8 = 1, plus 1 is 2 bytes. One 8-bit sample per
    // pixel gives 13.
    std::vector<uint8_t> strip(size_t(4 * 3) * samples * bits / 8 + 1, 0);
    // The extra entries are made with the same builder, since their values may have to go into the
    // same file. The function is tested first because calling an empty std::function throws.
    b.add_page(4, 3, samples, bits, photometric, compression, {strip}, 3,
               extra ? extra(b) : std::vector<TiffBuilder::Entry>{});
    return b.bytes();
}

// An old-style JPEG page: the interchange format is the stream up to its
// scan header; the one strip holds the entropy-coded data, right after it or
// (strip_first) before the stream.
std::vector<uint8_t> old_jpeg_page(bool strip_first) {
    // Both layouts contain the whole stream. In the normal one the strip offset points into that
    // stream. With strip_first the tail is also stored as a copy ahead of it, so the strip offset
    // is lower than the interchange offset.
    Page page = make_page(16, 16, 3, 4);
    std::vector<uint8_t> jpeg = jfif_bytes(page, 300);
    size_t scan = jpeg_scan_start(jpeg);
    TiffBuilder b;
    std::vector<uint8_t> data(jpeg.begin() + long(scan), jpeg.end());
    uint32_t strip = strip_first ? b.append(data) : 0;
    uint32_t stream = b.append(jpeg);
    if (!strip_first) {
        // The strip begins scan bytes into the stream. The interchange length written below is
        // also scan, so the stated format ends exactly where the strip starts.
        strip = stream + uint32_t(scan);
    }
    b.add_ifd({b.longs(kTagImageWidth, {16}), b.longs(kTagImageLength, {16}),
               b.shorts(kTagBitsPerSample, {8, 8, 8}), b.shorts(kTagCompression, {6}),
               b.shorts(kTagPhotometricInterpretation, {6}), b.longs(kTagStripOffsets, {strip}),
               b.shorts(kTagSamplesPerPixel, {3}), b.longs(kTagRowsPerStrip, {16}),
               b.longs(kTagStripByteCounts, {uint32_t(data.size())}),
               b.rationals(kTagXResolution, {{300, 1}}), b.rationals(kTagYResolution, {{300, 1}}),
               b.longs(kTagJPEGInterchangeFormat, {stream}),
               b.longs(kTagJPEGInterchangeFormatLength, {uint32_t(scan)}),
               b.shorts(kTagYCbCrSubSampling, {1, 1})});
    return b.bytes();
}

// The text is the same at every level that reports it, and just the sign of the code changes, so
// the checks pair it with leveled().
const char kBitsConflict[] =
    "RstTIFF6IFDReader::check_and_modify() - bits_per_sample conflicts with compression.";
const char kPhotometricConflict[] = "RstTIFF6IFDReader::check_and_modify() - "
                                    "photometric_interpretation conflicts with the nested image's "
                                    "one.";

// Every case describes one defect or one unusual but valid form. Checks that return early below
// level 1 confirm that the file's own values are kept there, and the rest states what the page
// looks like after the repair.
std::vector<LevelCase> level_cases() {
    return {
        {"ImageWidth as SSHORT",
         [] {
             // The two value bytes {4, 0} are a little-endian 4, the same width the standard entry
             // would have, so the type is all that differs.
             return one_page(1, 8, 1, 1, [](TiffBuilder& b) {
                 return std::vector<TiffBuilder::Entry>{
                     b.typed(kTagImageWidth, kTypeSShort, 1, {4, 0})};
             });
         },
         [](int8_t, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // The type check does not depend on the level: it reports even at -1, where the
             // consistency check is off.
             EXPECT_TRUE(c.has(RST_E_BROKEN, "RstTIFFIFDReader::check_tag_type()"));
             EXPECT_EQ(page.image_width, 4u) << "stored whatever the check said";
         }},
        {"BitsPerSample as LONG",
         [] {
             return one_page(1, 8, 1, 1, [](TiffBuilder& b) {
                 return std::vector<TiffBuilder::Entry>{b.longs(kTagBitsPerSample, {8})};
             });
         },
         [](int8_t, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // A LONG where a SHORT belongs gives code 13, while the signed width above gives
             // RST_E_BROKEN. In both cases the value is kept.
             EXPECT_TRUE(c.has(13, "RstTIFFIFDReader::check_tag_type()"));
             EXPECT_EQ(page.bits_per_sample, (std::vector<uint16_t>{8}));
         }},
        {"MH with 8 bits", [] { return one_page(1, 8, 0, 3, nullptr); },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // Below level 1 the conflicting depth stays as the file has it. Both signs are looked
             // for, so that neither form of the report slips through.
             if (level < 1) {
                 EXPECT_EQ(page.bits_per_sample, (std::vector<uint16_t>{8}));
                 EXPECT_FALSE(c.has(-203) || c.has(203));
                 return;
             }
             EXPECT_TRUE(c.has(leveled(level, 203), kBitsConflict));
             EXPECT_EQ(page.status, leveled(level, 203));
             // CCITT data has one bit per pixel, so from level 1 on the depth is corrected to 1
             // and the page can still be interpreted.
             EXPECT_EQ(page.bits_per_sample, (std::vector<uint16_t>{1}));
         }},
        // Fax data names its colours by either bilevel interpretation and
        // is read as the file says; any other cannot describe it.
        {"CCITT with PhotometricInterpretation 1", [] { return one_page(1, 1, 1, 4, nullptr); },
         [](int8_t, const RstReadTIFFHeader& page, const StatusCapture& c) {
             EXPECT_EQ(page.photometric_interpretation, 1u);
             EXPECT_FALSE(c.has(-204) || c.has(204));
             EXPECT_EQ(page.status, 1);
         }},
        {"CCITT with PhotometricInterpretation 2", [] { return one_page(1, 1, 2, 3, nullptr); },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // From level 1 on the RGB value is replaced by 0, where white is zero, which is the
             // usual meaning for fax data.
             EXPECT_EQ(page.photometric_interpretation, level < 1 ? 2u : 0u);
             if (level >= 1) {
                 EXPECT_TRUE(c.has(leveled(level, 204), kPhotometricConflict));
                 EXPECT_EQ(page.status, leveled(level, 204));
             }
         }},
        {"RGB without BitsPerSample",
         [] {
             // The directory is written entry by entry because add_page() takes a depth as an
             // argument, and this page must have no BitsPerSample at all.
             TiffBuilder b;
             uint32_t strip = b.append(std::vector<uint8_t>(12, 0));
             b.add_ifd({b.longs(kTagImageWidth, {32}), b.longs(kTagImageLength, {3}),
                        b.shorts(kTagPhotometricInterpretation, {2}),
                        b.longs(kTagStripOffsets, {strip}), b.shorts(kTagSamplesPerPixel, {3}),
                        b.longs(kTagRowsPerStrip, {3}), b.longs(kTagStripByteCounts, {36}),
                        b.rationals(kTagXResolution, {{300, 1}}),
                        b.rationals(kTagYResolution, {{300, 1}})});
             return b.bytes();
         },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             if (level < 1) {
                 // Without the tag the page keeps its single default value of 1, even though it
                 // has three samples.
                 EXPECT_EQ(page.bits_per_sample, (std::vector<uint16_t>{1}));
                 return;
             }
             // The default is extended to one value for each sample, so {1} becomes {1, 1, 1}.
             // Code that indexes the depths by sample relies on the lengths matching.
             EXPECT_EQ(page.bits_per_sample, (std::vector<uint16_t>{1, 1, 1}));
             EXPECT_TRUE(c.has(leveled(level, 203),
                               "RstTIFF6IFDReader::check_and_modify() - bits_per_sample doesn't "
                               "exist or conflicts with samples_per_pixel."));
         }},
        {"RowsPerStrip 0xFFFFFFFF",
         [] {
             // The largest 32-bit value is the TIFF way of saying that the image is one strip.
             return one_page(1, 8, 1, 1, [](TiffBuilder& b) {
                 return std::vector<TiffBuilder::Entry>{b.longs(kTagRowsPerStrip, {0xFFFFFFFF})};
             });
         },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // From level 0 on the value is replaced by the image length of 3, so later arithmetic
             // does not meet the huge number. This is a normal form of the tag and must not be
             // reported.
             EXPECT_EQ(page.rows_per_strip_value, level < 0 ? 0xFFFFFFFFu : 3u);
             // The message is evaluated just when the expectation fails, which means a status was
             // captured and there is a first text to print.
             EXPECT_TRUE(c.codes.empty()) << c.texts.front();
             EXPECT_EQ(page.status, 1);
         }},
        {"three strips and two byte counts",
         [] {
             TiffBuilder b;
             // The page has three strips of one row each, and the entry for the byte counts is
             // replaced by one with two values.
             b.add_page(4, 3, 1, 8, 1, 1, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, 1,
                        {b.longs(kTagStripByteCounts, {4, 5})});
             return b.bytes();
         },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             if (level < 1) {
                 EXPECT_EQ(page.strip_byte_counts, (std::vector<uint32_t>{4, 5}));
                 return;
             }
             // The missing count is filled with 0, so offsets and byte counts can be walked with
             // one index. The 0 marks an unknown size and not the real 4 bytes of the last strip.
             EXPECT_EQ(page.strip_byte_counts, (std::vector<uint32_t>{4, 5, 0}));
             EXPECT_EQ(page.status, 13) << "a warning at every level";
             EXPECT_TRUE(
                 c.has(13, "RstTIFF6IFDReader::check_and_modify() - invalid strip_byte_counts."));
         }},
        {"old-style JPEG whose interchange format ends at the strip",
         [] { return old_jpeg_page(false); },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // This is the distance from the start of the stream to the strip, which equals the
             // interchange length stored in the file.
             const uint32_t header = page.strip_offsets[0] - page.jpeg_interchange_format;
             if (level < 1) {
                 EXPECT_EQ(page.jpeg_interchange_format_length, header);
                 return;
             }
             // The length grows by the size of the strip, so the interchange format becomes one
             // continuous stream including the scan data. That is why the strips are not marked as
             // separate below.
             EXPECT_EQ(page.jpeg_interchange_format_length, header + page.strip_byte_counts[0])
                 << "the interchange format covers the strip";
             EXPECT_FALSE(page.jpeg_separate_strips);
             // Here code 13 follows the level, so it is -13 at level 1, unlike the plain 13 of the
             // byte count case.
             EXPECT_EQ(page.status, leveled(level, 13));
             EXPECT_TRUE(c.has(leveled(level, 13), "RstTIFF6IFDReader::check_and_modify() - "
                                                   "jpeg_interchange_format_length is too small."));
         }},
        {"old-style JPEG whose strip lies before the interchange format",
         [] { return old_jpeg_page(true); },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture& c) {
             // Nothing is repaired below level 1, so the two offsets stay in the order the file
             // gives them.
             if (level < 1) {
                 EXPECT_FALSE(page.jpeg_separate_strips);
                 EXPECT_GT(page.jpeg_interchange_format, page.strip_offsets[0]);
                 return;
             }
             EXPECT_EQ(page.status, 13);
             // Extending the length cannot reach a strip that lies before the stream. Levels 1 and
             // 2 therefore keep the interchange format and mark the strips as separate data.
             if (level < 3) {
                 EXPECT_TRUE(page.jpeg_separate_strips);
                 EXPECT_TRUE(c.has(13, "RstTIFF6IFDReader::check_and_modify() - "
                                       "jpeg_interchange_format_length is too small or "
                                       "something wrong."));
                 return;
             }
             // The nested stream is looked for at the strip instead.
             EXPECT_EQ(page.jpeg_interchange_format, page.strip_offsets[0]);
             EXPECT_TRUE(c.has(13, "RstTIFF6IFDReader::create_nested_info()- "
                                   "jpeg_interchange_format doesn't exist or conflicts with "
                                   "strip_offsets."));
         }},
        {"old-style JPEG without interchange format or strip",
         [] {
             TiffBuilder b;
             // The page has dimensions and Compression 6 but nothing that says where the data
             // lies, so there is nothing to repair from.
             b.add_ifd({b.longs(kTagImageWidth, {16}), b.longs(kTagImageLength, {16}),
                        b.shorts(kTagCompression, {6}),
                        b.shorts(kTagPhotometricInterpretation, {6})});
             return b.bytes();
         },
         [](int8_t level, const RstReadTIFFHeader& page, const StatusCapture&) {
             // From level 1 on the page is marked broken. Lower levels are not checked, as the
             // missing data is not examined there.
             if (level >= 1) {
                 EXPECT_EQ(page.status, RST_E_BROKEN);
             }
         }},
        {"global parameters and SubIFDs beside an XMP tag",
         [] {
             TiffBuilder b;
             std::vector<uint8_t> xmp{'<', 'x', '/', '>'};
             // The parameters and the child page are added first because the page's entries need
             // their offsets.
             uint32_t parameters = b.add_ifd({b.longs(kTagProfileType, {2}),
                                              b.typed(kTagModeNumber, kTypeByte, 1, {3}),
                                              b.typed(kTagXMP, kTypeUndefined, 4, xmp)});
             uint32_t child = b.add_page(2, 2, 1, 8, 1, 1, {{1, 2, 3, 4}}, 2);
             uint32_t page = b.add_page(4, 3, 1, 8, 1, 1, {std::vector<uint8_t>(12, 0)}, 3,
                                        {b.longs(kTagGlobalParametersIFD, {parameters}),
                                         b.typed(kTagXMP, kTypeUndefined, 4, xmp),
                                         b.typed(34377, kTypeUndefined, 4, xmp),
                                         b.longs(kTagSubIFDs, {child})});
             // The page was added last, so the file has to be pointed at it. Otherwise reading
             // could start at the parameters or the child.
             b.set_first_ifd(page);
             return b.bytes();
         },
         [](int8_t, const RstReadTIFFHeader& page, const StatusCapture&) {
             // Both pointers are asserted before they are followed, so a failure ends this check
             // instead of dereferencing null.
             ASSERT_NE(page.global_parameters(), nullptr);
             EXPECT_EQ(page.global_parameters()->profile_type, 2u);
             EXPECT_EQ(page.global_parameters()->mode_number, 3);
             ASSERT_NE(page.child(0), nullptr);
             EXPECT_EQ(page.child(0)->image_width, 2u);
         }},
    };
}

// The bytes are built once per case and read again at each level through a new storage and page,
// so a repair made at one level cannot carry over to the next.
TEST(TIFFIFDCheck, EveryLevel) {
    for (const LevelCase& c : level_cases()) {
        std::vector<uint8_t> bytes = c.file();
        for (int8_t level : kLevels) {
            SCOPED_TRACE(std::string(c.name) + ", level " + std::to_string(level));
            // The capture has to exist before the page is constructed, because the constructor
            // does the reading and reports while it runs.
            StatusCapture capture;
            ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
            RstReadTIFFHeader page(&storage, 1, true, level);
            c.check(level, page, capture);
        }
    }
}

} // namespace
