/*
 * Checks the Huffman tables used for CCITT bilevel coding and the functions that emit code bits
 * from them. On the decoding side, look-up tables indexed by the next bits of code are compared
 * with the entry lists they hold and with codes written out by hand. On the encoding side, runs,
 * EOLs and whole lines go into small byte buffers, and the result is turned into text of 0s and 1s
 * to set against the expected codes. The tables are shared objects made on first use, so one test
 * has several threads ask for them at once and compares the pointers they get.
 */
#include "imaging/bilevel/ccitt_bw_tables.h"
#include "imaging/bilevel/encode_ccitt_line.h"
#include "imaging/core/decode_huffman_lut.h"
#include "imaging/core/status.h"
#include "tests/support/imaging/quiet_reports.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Dereferences the look-up table without a check, so it must already have been built.
const RstDecodeHuffmanLUT& lut(const RstCountedPtr<RstDecodeHuffmanTable>& t) {
    return *t->lut();
}

// Reads the text as a binary number, so "0010000" gives 16. The text needs as many digits as the
// table has index bits, 12 for white, 13 for black and 7 for modes, or it names another index.
int index_of(const char* bits) {
    int v = 0;
    for (const char* p = bits; *p; ++p) {
        v = v << 1 | (*p == '1');
    }
    return v;
}

TEST(CCITTTables, DecodeTablesHoldEOLAndEmptyIndexesWhereTheyBelong) {
    const auto& white = lut(RstDecodeCCITTBWTables::white_huffman_table(RST_CCITT_UNMATCHED));
    const auto& black = lut(RstDecodeCCITTBWTables::black_huffman_table(RST_CCITT_UNMATCHED));
    const auto& mode = lut(RstDecodeCCITTBWTables::mode_huffman_table(RST_CCITT_UNMATCHED));
    // The 12-bit EOL fills one index of the 12-bit white table but two of the 13-bit black one,
    // ending in 10 and 11. Twelve zeros and a 1 begin no black code, so that index is empty:
    // length 0 and the unmatched value.
    struct Case {
        const RstDecodeHuffmanLUT* table;
        const char* index;
        int length;
        int value;
    } cases[] = {
        {&white, "000000000001", 12, RST_CCITT_EOL},
        {&white, "000000000000", 0, -9999},
        {&black, "0000000000010", 12, RST_CCITT_EOL},
        {&black, "0000000000011", 12, RST_CCITT_EOL},
        {&black, "0000000000001", 0, -9999},
        {&mode, "0000000", 0, -9999},
        {&mode, "0000001", 0, -9999},
        {&mode, "1000000", 1, 0},
        {&mode, "0010000", 3, RST_CCITT_MODE_HORIZONTAL},
        {&mode, "0001000", 4, RST_CCITT_MODE_PASS},
        {&mode, "0000010", 7, -3},
        {&mode, "0000011", 7, 3},
    };
    for (const Case& c : cases) {
        const auto& e = (*c.table)[uint32_t(index_of(c.index))];
        EXPECT_EQ(e.length, c.length) << c.index;
        EXPECT_EQ(e.value, c.value) << c.index;
    }
    // One element for each possible index: 2 to the power of 12, 13 and 7.
    EXPECT_EQ(white.size(), 4096u);
    EXPECT_EQ(black.size(), 8192u);
    EXPECT_EQ(mode.size(), 128u);
}

TEST(CCITTTables, EveryIndexBeginningWithACodeHoldsThatCode) {
    struct Case {
        const RstCountedPtr<RstDecodeHuffmanTable>& table;
        int bits;
    } cases[] = {{RstDecodeCCITTBWTables::white_huffman_table(RST_CCITT_UNMATCHED), 12},
                 {RstDecodeCCITTBWTables::black_huffman_table(RST_CCITT_UNMATCHED), 13},
                 {RstDecodeCCITTBWTables::mode_huffman_table(RST_CCITT_UNMATCHED), 7}};
    for (const Case& c : cases) {
        const auto& l = lut(c.table);
        int checked = 0;
        for (const auto& e : c.table->entries()) {
            ASSERT_LE(e.length, c.bits);
            // A code shorter than the index by k bits owns 2 to the power k indexes in a row. The
            // 3-bit mode code 001 in the 7-bit table starts at 16 and fills 16 to 31, so whatever
            // bits follow the code, the look-up finds it.
            uint32_t base = uint32_t(e.code) << (c.bits - e.length);
            for (uint32_t i = 0; i < (1u << (c.bits - e.length)); ++i) {
                ASSERT_EQ(l[base + i].length, e.length) << "value " << e.value;
                ASSERT_EQ(l[base + i].value, e.value) << "value " << e.value;
            }
            ++checked;
        }
        // An empty entry list would pass the loop with nothing tested.
        EXPECT_GT(checked, 8);
    }
}

TEST(CCITTTables, RunCodesArePrefixFreeAndModesComeInValueOrder) {
    for (const auto* t :
         {RstCCITTBWTables::mh_white_table().get(), RstCCITTBWTables::mh_black_table().get(),
          RstCCITTBWTables::mr_mode_table().get()}) {
        const auto& e = t->entries();
        for (size_t a = 0; a < e.size(); ++a) {
            for (size_t b = 0; b < e.size(); ++b) {
                // Only a code no longer than the other can be its prefix, and the shift below
                // would be negative otherwise. Codes of equal length are still compared, which
                // also catches two values with the same code.
                if (a == b || e[a].length > e[b].length) {
                    continue;
                }
                uint32_t prefix = uint32_t(e[b].code) >> (e[b].length - e[a].length);
                EXPECT_NE(prefix, uint32_t(e[a].code))
                    << "code of " << e[a].value << " begins the code of " << e[b].value;
            }
        }
    }
    const auto& modes = RstCCITTBWTables::mr_mode_table()->entries();
    ASSERT_EQ(modes.size(), 9u);
    // The vertical modes stand first, from -3 to 3, so offset d is found at index d + 3. Pass and
    // horizontal make up the nine.
    for (int d = 0; d < 7; ++d) {
        EXPECT_EQ(modes[size_t(d)].value, d - 3);
    }
    // 64 terminating codes for 0 to 63, 27 make-up codes for 64 to 1728, 13 extended ones for 1792
    // to 2560, and EOL: 105 in all.
    EXPECT_EQ(RstCCITTBWTables::mh_white_table()->entries().size(), 64u + 27 + 13 + 1);
}

TEST(CCITTTables, LookUpTableSpreadsShortCodesOverTheirRange) {
    RstHuffmanTable t;
    t.add(7, 0, 1); // "0"
    t.add(9, 2, 2); // "10"
    // With 4 index bits, "0" owns 0 to 7 and "10" owns 8 to 11. Indexes 12 to 15 begin with 11,
    // which no code does, so they keep length 0 and the fill value -5.
    RstDecodeHuffmanLUT l(4, t, -5);
    for (uint32_t i = 0; i < 16; ++i) {
        int length = i < 8 ? 1 : i < 12 ? 2 : 0;
        int value = i < 8 ? 7 : i < 12 ? 9 : -5;
        EXPECT_EQ(l[i].length, length) << i;
        EXPECT_EQ(l[i].value, value) << i;
    }
}

// The refused width is reported as well as returned, and this fixture lets the test read that
// report back.
class CCITTTablesQuiet : public codec_test::QuietReports {};

TEST_F(CCITTTablesQuiet, CreateLutRefusesWidthsOutsideOneToSixteen) {
    RstDecodeHuffmanTable t(*RstCCITTBWTables::mr_mode_table(), 7, -9999);
    EXPECT_FALSE(t.create_lut(0, -9999));
    EXPECT_EQ(reports().back(), codec_test::Report(-2, "RstDecodeHuffmanTable::create_lut()"));
    EXPECT_FALSE(t.create_lut(17, -9999));
    // The refusals before this leave the table usable: a width in range is still accepted, and
    // lut_bits follows it.
    EXPECT_TRUE(t.create_lut(9, -9999));
    EXPECT_EQ(t.lut_bits(), 9);
    EXPECT_TRUE(t.min_max().empty()) << "entry-by-entry tables keep no min/max table";
}

// The bit string of what a run codes to, and what the codes of the listed
// values give.
std::string bit_string(const uint8_t* bytes, uint32_t count, uint32_t used, uint8_t partial) {
    std::string s;
    for (uint32_t i = 0; i < count; ++i) {
        for (int b = 7; b >= 0; --b) {
            s += (bytes[i] >> b & 1) ? '1' : '0';
        }
    }
    for (uint32_t b = 0; b < used; ++b) {
        s += (partial >> (7 - b) & 1) ? '1' : '0';
    }
    return s;
}

std::string codes_of(const RstHuffmanTable& t, std::vector<int> values) {
    std::string s;
    for (int v : values) {
        const auto* e = t.find(v);
        EXPECT_TRUE(e) << v;
        // Codes are stored right-aligned, so the length decides how many leading zeros belong to
        // the code; printing the number alone would lose them.
        for (int b = e->length - 1; b >= 0; --b) {
            s += (e->code >> b & 1) ? '1' : '0';
        }
    }
    return s;
}

TEST(CCITTEmitters, LongRunsFollowTheMakeUpRule) {
    // A run is split into as many 2560s as fit, then one smaller make-up code, then a terminating
    // code, which is needed even when it is 0. So 64 codes as 64 and 0, and 5200 as 2560, 2560, 64
    // and 16.
    struct Case {
        uint32_t run;
        std::vector<int> codes;
    } cases[] = {
        {0, {0}},          {63, {63}},        {64, {64, 0}},     {1728, {1728, 0}},
        {1792, {1792, 0}}, {2560, {2560, 0}}, {2561, {2560, 1}}, {5200, {2560, 2560, 64, 16}}};
    for (const auto* t :
         {RstCCITTBWTables::mh_white_table().get(), RstCCITTBWTables::mh_black_table().get()}) {
        RstCCITTRunCodes codes(t);
        ASSERT_TRUE(codes.valid());
        for (const Case& c : cases) {
            uint8_t buf[32] = {};
            RstCCITTBits bits(buf, sizeof buf);
            ASSERT_TRUE(codes.put_run(bits, c.run));
            EXPECT_EQ(bit_string(buf, bits.count, bits.used, bits.partial), codes_of(*t, c.codes))
                << "run " << c.run;
        }
    }
}

TEST(CCITTEmitters, EOLCompletesThePendingByte) {
    uint8_t buf[4] = {};
    // The 3 pending bits and the 12 of the EOL make 15: 10100000 fills the first byte, which is
    // written, and 0000001 stays pending.
    RstCCITTBits bits(buf, sizeof buf, 0xA0, 3); // 101 pending
    ASSERT_TRUE(rst_ccitt_put_eol(bits));
    EXPECT_EQ(bits.count, 1u);
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(bits.used, 7u);
    EXPECT_EQ(bits.partial, 0x02); // 0000001 pending
}

TEST(CCITTEmitters, AFullBufferStopsTheEmitterAtItsCapacity) {
    RstEncodeCCITT1DLineCoreMH core(64);
    RstRun runs[] = {{1, 1}, {3, 3}, {5, 5}, {7, 7}, {9, 9}, {-1, -1}};
    uint8_t buf[8];
    std::memset(buf, 0xEE, sizeof buf);
    // The emitter is told of 3 bytes though the array has 8, so the byte after its capacity can
    // show an overrun. Five pairs of a white and a black run of one pixel take 9 bits each, 45 in
    // all, which cannot fit in 24.
    RstCCITTBits bits(buf, 3);
    EXPECT_FALSE(core.code_runs(bits, runs));
    EXPECT_EQ(bits.count, 3u);
    EXPECT_EQ(buf[3], 0xEE);
}

TEST(CCITTEmitters, ALineLikeItsReferenceCodesAsV0s) {
    RstEncodeCCITT2DLine coder(32);
    RstRun line[] = {{3, 7}, {20, 31}, {-1, -1}};
    RstRun same[] = {{3, 7}, {20, 31}, {-1, -1}};
    // The last argument counts the closing -1 run too: 3 for two runs, 1 for the white line below.
    RstCPList coding(line, 32, 3), reference(same, 32, 3);
    uint8_t buf[8] = {};
    RstCCITTBits bits(buf, sizeof buf);
    ASSERT_EQ(coder.code_line(bits, coding, reference), 1);
    // Elements 3, 8, 20 and 32 (the run ends at the last pixel) and the end.
    EXPECT_EQ(bit_string(buf, bits.count, bits.used, bits.partial), "1111");

    // A white line has no change before its end, so against a white reference one V0 at the width
    // codes it all.
    RstRun white[] = {{-1, -1}}, white_ref[] = {{-1, -1}};
    RstCPList w(white, 32, 1), wr(white_ref, 32, 1);
    RstCCITTBits one(buf, sizeof buf);
    ASSERT_EQ(coder.code_line(one, w, wr), 1);
    EXPECT_EQ(bit_string(buf, one.count, one.used, one.partial), "1");
}

TEST(CCITTTables, ThreadsRacingTheFirstUseBuildEachTableOnce) {
    std::vector<std::thread> threads;
    // Sized before the first thread starts, with a slot for each thread and table. No two threads
    // write the same element and the vector does not grow, so no lock is needed.
    std::vector<const void*> seen(8 * 6);
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([i, &seen] {
            // Different threads start with different tables.
            for (int k = 0; k < 6; ++k) {
                // Thread 0 starts at table 0, thread 1 at table 1 and so on, so first uses of
                // different tables overlap; threads 6 and 7 start at 0 and 1 again and contend for
                // the same ones.
                int j = (k + i) % 6;
                const void* p = nullptr;
                switch (j) {
                case 0:
                    p = RstCCITTBWTables::mh_white_table().get();
                    break;
                case 1:
                    p = RstCCITTBWTables::mh_black_table().get();
                    break;
                case 2:
                    p = RstCCITTBWTables::mr_mode_table().get();
                    break;
                case 3:
                    p = RstDecodeCCITTBWTables::white_huffman_table(-9999).get();
                    break;
                case 4:
                    p = RstDecodeCCITTBWTables::black_huffman_table(-9999).get();
                    break;
                default:
                    p = RstDecodeCCITTBWTables::mode_huffman_table(-9999).get();
                    break;
                }
                seen[size_t(i * 6 + j)] = p;
            }
            // Coders made on every thread share the tables.
            RstEncodeCCITT2DLine coder(100);
            EXPECT_TRUE(coder.valid());
        });
    }
    for (auto& t : threads) {
        // Joining comes before any look at seen, since only then are the threads' writes visible
        // here.
        t.join();
    }
    for (int j = 0; j < 6; ++j) {
        ASSERT_NE(seen[size_t(j)], nullptr);
        // Thread 0's pointers are the reference; a table built twice would show up as a different
        // address in another thread's slot.
        for (int i = 1; i < 8; ++i) {
            EXPECT_EQ(seen[size_t(i * 6 + j)], seen[size_t(j)]) << "table " << j;
        }
    }
    EXPECT_EQ(RstCCITTBWTables::mh_white_table().use_count(), 1)
        << "the decode table shares the entries, not the table";
}

} // namespace
