// The structure of TIFF files as read: file header, IFDs, entries and their
// values, page walks and chains, in both byte orders, on hand-made files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/tiff/read_tiff_header.h"
#include "imaging/tiff/read_tiff_image_file_directory.h"
#include "imaging/tiff/tests/tiff_support.h"
#include "tests/support/tiff_builder.h"

using kv::test::TiffBuilder;
using namespace rst_tiff;

namespace {

// False stands for II, little-endian, and true for MM, big-endian, as the TiffBuilder constructor
// takes them.
const bool kByteOrders[] = {false, true};

const char* order_name(bool big) {
    return big ? "MM" : "II";
}

// A minimal page IFD: width, length, one strip.
std::vector<TiffBuilder::Entry> page_entries(const TiffBuilder& b, uint32_t width = 8) {
    return {b.longs(kTagImageWidth, {width}), b.longs(kTagImageLength, {2}),
            b.shorts(kTagPhotometricInterpretation, {1}), b.longs(kTagStripOffsets, {8}),
            b.longs(kTagStripByteCounts, {2})};
}

// Reads the IFD at `offset` of the builder's bytes.
struct DirectoryRead {
    // What read() returned: the number of entries, or 0 when the directory could not be taken. The
    // reason is in the state of ifd.
    int entries;
    RstReadTIFFImageFileDirectory ifd;
};

// The storage and the input end with this function, so the result serves to look at counts, states
// and value words; values outside the entries can no longer be fetched through it.
DirectoryRead read_directory(const TiffBuilder& b, uint32_t offset, bool report = false) {
    ByteArrayInputStorage storage(b.bytes().data(), int(b.size()));
    // DataInput takes 0 for big-endian and 1 for little-endian, the reverse of the builder's flag.
    DataInput in(&storage, b.big_endian() ? 0 : 1);
    in.seek_from_begin(int(offset));
    DirectoryRead r;
    r.entries = r.ifd.read(in, report);
    return r;
}

TEST(TIFFReadIFD, FileHeaderTakesAnyVersionInEitherOrder) {
    for (bool big : kByteOrders) {
        SCOPED_TRACE(order_name(big));
        // 43 in place of TIFF's usual 42 shows that the version is passed on and not checked; the
        // byte order mark decides whether the file is TIFF.
        TiffBuilder b(big, 43);
        uint32_t ifd = b.add_ifd(page_entries(b));
        ByteArrayInputStorage storage(b.bytes().data(), int(b.size()));
        RstTIFFImageFileHeaderRecord header;
        ASSERT_TRUE(rst_read_tiff_image_file_header(&storage, header));
        EXPECT_EQ(header.version, 43);
        EXPECT_EQ(header.first_ifd, ifd);
        EXPECT_EQ(header.byte_order, big ? kByteOrderMM : kByteOrderII);

        storage.seek_from_begin(0);
        RstReadTIFFHeader page(&storage, 1, true, kRstTIFFLevelNone);
        EXPECT_GT(page.status, 0);
        EXPECT_EQ(page.image_width, 8u);
        EXPECT_EQ(page.byte_order, big ? kByteOrderMM : kByteOrderII);
    }
    // Neither mark, or fewer than 8 bytes: not TIFF.
    for (std::vector<uint8_t> bytes : {std::vector<uint8_t>{'I', 'M', 42, 0, 8, 0, 0, 0},
                                       std::vector<uint8_t>{'I', 'I', 42, 0, 8, 0}}) {
        ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
        RstTIFFImageFileHeaderRecord header;
        EXPECT_FALSE(rst_read_tiff_image_file_header(&storage, header));
        storage.seek_from_begin(0);
        // A constructor cannot return a failure, so it has to be read from status.
        RstReadTIFFHeader page(&storage, 1, true, kRstTIFFLevelNested);
        EXPECT_EQ(page.status, RST_E_FORMAT);
    }
}

TEST(TIFFReadIFD, EntryCountsAndTheNextField) {
    struct Case {
        const char* name;
        int count;
        int cut; // bytes taken off the end of the file
        int entries;
        int32_t state;
    };
    // The limit lies between 1024 and 1025 entries. With inline values the file ends in the 4-byte
    // next field, so cutting 1 byte spoils only that field and the entries stay. Cutting 5 also
    // takes the last byte of the last entry, and then no entry is kept.
    const Case cases[] = {
        {"1024 entries", 1024, 0, 1024, RstReadTIFFImageFileDirectory::STATE_SOUND},
        {"1025 entries", 1025, 0, 0, RstReadTIFFImageFileDirectory::STATE_BROKEN},
        {"no entries", 0, 0, 0, RstReadTIFFImageFileDirectory::STATE_BROKEN},
        {"next field cut", 3, 1, 3, RstReadTIFFImageFileDirectory::STATE_INPUT_FAILED},
        {"entry cut", 3, 5, 0, RstReadTIFFImageFileDirectory::STATE_INPUT_FAILED},
    };
    for (bool big : kByteOrders) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(order_name(big)) + " " + c.name);
            TiffBuilder b(big);
            std::vector<TiffBuilder::Entry> entries;
            for (int i = 0; i < c.count; ++i) {
                // One SHORT fits in the entry itself, so nothing is stored outside the IFD that a
                // cut could hit instead. The tags rise from 40000 to at most 41024, within 16
                // bits.
                entries.push_back(b.shorts(uint16_t(40000 + i), {uint16_t(i)}));
            }
            uint32_t at = b.size();
            if (c.count == 0) {
                // An empty IFD written by hand: a 2-byte count of 0 and a 4-byte next offset of 0,
                // the same bytes in either order. It starts at the size taken just before.
                b.append({0, 0, 0, 0, 0, 0});
            } else {
                at = b.add_ifd(entries, 77);
            }
            b.truncate(b.size() - uint32_t(c.cut));
            DirectoryRead r = read_directory(b, at);
            EXPECT_EQ(r.entries, c.entries);
            EXPECT_EQ(r.ifd.state, c.state);
            // 77 is only a mark, as read() takes one directory and does not follow the offset. It
            // must come back from a whole IFD, and 0 from a broken or cut one.
            EXPECT_EQ(r.ifd.next_ifd, c.cut == 0 && c.entries > 0 ? 77u : 0u);
            if (c.entries > 0) {
                // The last entry shows that reading did not stop early: with 1024 entries its tag
                // is 41023 and its value 1023.
                EXPECT_EQ(r.ifd.entries.back().tag, 40000 + c.count - 1);
                EXPECT_EQ(r.ifd.entries.back().value, uint32_t(c.count - 1));
            }
        }
    }
}

TEST(TIFFReadIFD, ValuesMustLieInsideTheStorage) {
    for (bool big : kByteOrders) {
        for (int beyond : {0, 1}) {
            SCOPED_TRACE(std::string(order_name(big)) + (beyond ? " one byte beyond" : " at end"));
            TiffBuilder b(big);
            // Three LONGs whose values the file ends with; the entry's offset
            // is moved so that the values end exactly at the end, or a byte
            // further.
            uint32_t at =
                b.add_ifd({b.shorts(kTagImageWidth, {5}), b.longs(kTagStripOffsets, {1, 2, 3}),
                           b.shorts(kTagImageLength, {6})},
                          0, true);
            // The address is that of the second entry's value field: 2 for the count, 12 for the
            // first entry, 8 into the second. Three LONGs take 12 bytes, so size - 12 lets them
            // end exactly with the file, and one more puts their last byte outside.
            b.put32(at + 2 + 12 + 8, b.size() - 12 + uint32_t(beyond));
            DirectoryRead r = read_directory(b, at);
            // A value outside the file costs neither the count nor the other entries. It marks its
            // own entry, and the directory's state passes the mark on.
            EXPECT_EQ(r.entries, 3);
            EXPECT_EQ(r.ifd.state, beyond ? RstReadTIFFImageFileDirectory::STATE_OUTSIDE
                                          : RstReadTIFFImageFileDirectory::STATE_SOUND);
            ASSERT_EQ(r.ifd.entries.size(), 3u);
            EXPECT_EQ(r.ifd.entries[0].state, RstReadTIFFIFDEntry::STATE_READ);
            EXPECT_EQ(r.ifd.entries[1].state, beyond ? RstReadTIFFIFDEntry::STATE_OUTSIDE
                                                     : RstReadTIFFIFDEntry::STATE_READ);
            EXPECT_EQ(r.ifd.entries[2].state, RstReadTIFFIFDEntry::STATE_READ);
        }
    }
    // A hostile count whose bytes pass 32 bits is outside, not wrapped.
    TiffBuilder b;
    // 0x40000001 LONGs take 0x100000004 bytes. Cut to 32 bits that would be 4, which at offset 8
    // would seem to lie inside the file, so the size has to be worked out in more than 32 bits.
    uint32_t at = b.add_ifd({b.field(kTagStripOffsets, kTypeLong, 0x40000001u, 8)});
    DirectoryRead r = read_directory(b, at);
    EXPECT_EQ(r.ifd.entries[0].state, RstReadTIFFIFDEntry::STATE_OUTSIDE);
}

TEST(TIFFReadIFD, ValuesComeInHostOrderAndTextsLoseOneNul) {
    for (bool big : kByteOrders) {
        SCOPED_TRACE(order_name(big));
        TiffBuilder b(big);
        // Up to four bytes of values stand in the entry itself, so two SHORTs are inline and
        // three, six bytes, are not. typed() is given raw bytes, which is why the SSHORT -2 is
        // spelled out for each order. The FLOAT is there for its type, which the value reader does
        // not support.
        uint32_t at = b.add_ifd({
            b.shorts(kTagBitsPerSample, {0x0102, 0x0304}),          // inline pair
            b.shorts(kTagPageNumber, {0x0A0B, 0x0C0D, 0x0E0F}),     // out of line
            b.longs(kTagStripOffsets, {0x01020304}),                // inline LONG
            b.ascii(kTagImageDescription, std::string("abc\0", 4)), // inline
            b.ascii(kTagDocumentName, std::string("a\0b\0", 4)),    // inline, two strings
            b.ascii(kTagMake, std::string("maker\0", 6)),           // out of line
            b.typed(kTagDotRange, kTypeSByte, 2, {0xFF, 0x02}),     // signed bytes
            b.typed(kTagCellWidth, kTypeSShort, 1,
                    big ? std::vector<uint8_t>{0xFF, 0xFE} : std::vector<uint8_t>{0xFE, 0xFF}),
            b.typed(kTagColorMap, kTypeFloat, 1, {0, 0, 0x80, 0x3F}),
        });
        ByteArrayInputStorage storage(b.bytes().data(), int(b.size()));
        // This input stays open for the whole pass, since the values stored outside the entries
        // are fetched through it later.
        DataInput in(&storage, big ? 0 : 1);
        in.seek_from_begin(int(at));
        RstReadTIFFImageFileDirectory ifd;
        ASSERT_EQ(ifd.read(in, false), 9);
        // Returns a copy of the entry with the tag, or a default entry when there is none, so a
        // missing tag shows up as a failed check on its values.
        auto entry = [&](uint16_t tag) {
            for (const auto& e : ifd.entries) {
                if (e.tag == tag) {
                    return e;
                }
            }
            return RstReadTIFFIFDEntry();
        };
        std::vector<uint16_t> shorts;
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagBitsPerSample), shorts));
        EXPECT_EQ(shorts, (std::vector<uint16_t>{0x0102, 0x0304}));
        // In an MM file the bytes are 01 02 03 04, and read as one LONG they would give
        // 0x01020304. The word is arranged by the type of the values instead, so it is the same
        // for both orders.
        EXPECT_EQ(entry(kTagBitsPerSample).value, 0x03040102u) << "first value in the low half";
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagPageNumber), shorts));
        EXPECT_EQ(shorts, (std::vector<uint16_t>{0x0A0B, 0x0C0D, 0x0E0F}));
        EXPECT_EQ(entry(kTagStripOffsets).first_value(), 0x01020304u);
        std::string text;
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagImageDescription), text));
        EXPECT_EQ(text, "abc");
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagDocumentName), text));
        // Only the last NUL goes: of the four bytes a, NUL, b, NUL three remain, and the inner one
        // still parts the two strings.
        EXPECT_EQ(text, std::string("a\0b", 3));
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagMake), text));
        EXPECT_EQ(text, "maker");
        std::vector<uint32_t> longs;
        ASSERT_TRUE(rst_read_tiff_ifd_entry_values(in, entry(kTagDotRange), longs));
        EXPECT_EQ(longs, (std::vector<uint32_t>{0xFFFFFFFFu, 2})) << "SBYTE widens with its sign";
        // first_value() widens a lone value by its type, as the SSHORT below shows. With two
        // values it hands back the word unchanged.
        EXPECT_EQ(entry(kTagDotRange).first_value(), entry(kTagDotRange).value)
            << "two values: the value word";
        EXPECT_EQ(entry(kTagCellWidth).first_value(), 0xFFFFFFFEu) << "SSHORT with its sign";

        StatusCapture capture;
        // A FLOAT is refused with a false result and code 14, a positive code and so a warning.
        EXPECT_FALSE(rst_read_tiff_ifd_entry_values(in, entry(kTagColorMap), shorts));
        EXPECT_TRUE(
            capture.has(14, "rst_read_tiff_ifd_entry_values() - unsupported TIFF Tag Type"));
    }
}

// A file of `pages` chained page IFDs; returns their offsets.
std::vector<uint32_t> chained_pages(TiffBuilder& b, int pages) {
    std::vector<uint32_t> at;
    for (int i = 0; i < pages; ++i) {
        at.push_back(b.add_ifd(page_entries(b, uint32_t(10 + i))));
        if (i > 0) {
            // The link to a page can be set only after that page has been added and its offset is
            // known, so it is patched into the page before.
            b.set_next(at[size_t(i) - 1], at.back());
        }
    }
    return at;
}

TEST(TIFFReadIFD, PagesAndChains) {
    for (bool big : kByteOrders) {
        SCOPED_TRACE(order_name(big));
        TiffBuilder b(big);
        chained_pages(b, 2);
        ByteArrayInputStorage storage(b.bytes().data(), int(b.size()));
        // Page numbers count from 1, and 0 gives the first page as well: the widths are 10, 10 and
        // 11.
        for (uint32_t page : {0u, 1u, 2u}) {
            storage.seek_from_begin(0);
            RstReadTIFFHeader h(&storage, page, true, kRstTIFFLevelNested);
            EXPECT_GT(h.status, 0) << page;
            EXPECT_EQ(h.image_width, page == 2 ? 11u : 10u) << page;
        }
        storage.seek_from_begin(0);
        RstReadTIFFHeader third(&storage, 3, true, kRstTIFFLevelNested);
        // A page past the end of a sound chain has a status of its own, apart from the
        // RST_E_BROKEN that a loop gives.
        EXPECT_EQ(third.status, -206);

        storage.seek_from_begin(0);
        // Without a page number the constructor follows the whole chain. The later pages hang on
        // next_page(), which is null after the last.
        RstReadTIFFHeader whole(&storage, kRstTIFFLevelNested);
        ASSERT_NE(whole.next_page(), nullptr);
        EXPECT_EQ(whole.next_page()->image_width, 11u);
        EXPECT_EQ(whole.next_page()->next_page(), nullptr);
    }
}

TEST(TIFFReadIFD, LoopsEndTheirBranchWithBrokenStructure) {
    for (bool big : kByteOrders) {
        SCOPED_TRACE(order_name(big));
        // Two pages whose second points back at the first.
        TiffBuilder loop(big);
        std::vector<uint32_t> at = chained_pages(loop, 2);
        loop.set_next(at[1], at[0]);
        ByteArrayInputStorage storage(loop.bytes().data(), int(loop.size()));
        RstReadTIFFHeader whole(&storage, kRstTIFFLevelNested);
        EXPECT_GT(whole.status, 0) << "the pages before stay";
        ASSERT_NE(whole.next_page(), nullptr);
        EXPECT_GT(whole.next_page()->status, 0);
        // The loop is kept as a third header with a broken status and not as a null pointer, so a
        // caller can tell it from a chain that simply ends.
        ASSERT_NE(whole.next_page()->next_page(), nullptr);
        EXPECT_EQ(whole.next_page()->next_page()->status, RST_E_BROKEN);
        EXPECT_EQ(whole.next_page()->next_page()->next_page(), nullptr);
        storage.seek_from_begin(0);
        RstReadTIFFHeader third(&storage, 3, true, kRstTIFFLevelNested);
        // Going to page 3 by number meets the same loop, and must report it rather than give the
        // first page again.
        EXPECT_EQ(third.status, RST_E_BROKEN);

        // A page whose SubIFD is itself, and one whose SubIFD's SubIFD is it.
        for (int depth : {1, 2}) {
            TiffBuilder self(big);
            // An IFD that points at itself needs an offset known only after it has been added. The
            // SubIFDs entry therefore goes in with 0 and is patched afterwards.
            uint32_t page = self.add_ifd([&] {
                auto e = page_entries(self);
                e.push_back(self.longs(kTagSubIFDs, {0}));
                return e;
            }());
            // The SubIFDs entry is the sixth by tag; its value is inline.
            if (depth == 1) {
                // The value field is at 2 + 12 * 5 + 8 = 70 from the start of the IFD: the count,
                // five entries, and 8 bytes into the sixth.
                self.put32(page + 2 + 12 * 5 + 8, page);
            } else {
                auto e = page_entries(self);
                e.push_back(self.longs(kTagSubIFDs, {page}));
                uint32_t child = self.add_ifd(e);
                // For depth 2 the child already points back at the page, and this patch closes the
                // circle from the page to the child.
                self.put32(page + 2 + 12 * 5 + 8, child);
            }
            ByteArrayInputStorage s(self.bytes().data(), int(self.size()));
            RstReadTIFFHeader h(&s, 1, true, kRstTIFFLevelNested);
            EXPECT_GT(h.status, 0);
            const RstReadTIFFFXHeader* branch = h.child(0);
            // For depth 1 the loop does not run and the first child is the broken one. For depth 2
            // it runs once, over a sound child, and ends on the child's child, where the page
            // comes up again.
            for (int d = 1; d < depth && branch; ++d) {
                EXPECT_GT(branch->status, 0);
                branch = branch->child(0);
            }
            ASSERT_NE(branch, nullptr) << depth;
            EXPECT_EQ(branch->status, RST_E_BROKEN) << depth;
        }
    }
}

TEST(TIFFReadIFD, SubIFDsGoFourLevelsDeep) {
    TiffBuilder b;
    // Five IFDs, each the SubIFD of the one before.
    uint32_t next = 0;
    std::vector<uint32_t> chain;
    // Built from the innermost IFD outwards, so each can name the one added before it. The IFD of
    // i = 0 has width 100 and no SubIFD; that of i = 5 has width 105 and becomes the page.
    for (int i = 0; i < 6; ++i) {
        auto e = page_entries(b, uint32_t(100 + i));
        if (next) {
            e.push_back(b.longs(kTagSubIFDs, {next}));
        }
        next = b.add_ifd(e);
        chain.push_back(next);
    }
    // The page was added last, so the file header has to be pointed at it; otherwise reading would
    // not start at the outermost IFD.
    b.set_first_ifd(next);
    ByteArrayInputStorage s(b.bytes().data(), int(b.size()));
    RstReadTIFFHeader h(&s, 1, true, kRstTIFFLevelNested);
    EXPECT_EQ(h.image_width, 105u);
    const RstReadTIFFFXHeader* level = &h;
    for (int depth = 1; depth <= 4; ++depth) {
        level = level->child(0);
        ASSERT_NE(level, nullptr);
        EXPECT_GT(level->status, 0) << depth;
        // Each step inwards goes back one turn of the building loop, so depths 1 to 4 have widths
        // 104 down to 101.
        EXPECT_EQ(level->image_width, uint32_t(105 - depth));
    }
    ASSERT_NE(level->child(0), nullptr);
    // The IFD at this depth is well formed and closes no loop. The depth alone makes it broken,
    // and the four levels above keep their good status.
    EXPECT_EQ(level->child(0)->status, RST_E_BROKEN) << "a fifth level is refused";
}

} // namespace
