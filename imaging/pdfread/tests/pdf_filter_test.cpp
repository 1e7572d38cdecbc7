// The decoding filters over the vectors that fix their edges, and against
// zlib and the LZW coder of libtiff's family as independent encoders.
#include <gtest/gtest.h>

#include <zlib.h>

#include <string>
#include <vector>

#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/tests/pdfread_test_support.h"

using pdfread_test::decode;

namespace {

// Passes filter entries, written as dictionary text, and stream data to decode, and checks the
// code and the bytes that come back. Short vectors fix the edges of the filters; there a code left
// at 0 means success. Larger data comes from pattern, goes through deflate, png_rows or
// lzw_encode, and has to return unchanged. nine_bit_codes writes LZW codes by hand, for sequences
// the coder would not produce.
struct FilterCase {
    const char* name;
    std::string dict;
    std::string data;
    std::string expected;
    int code = 0;
};

TEST(PdfFilters, Vectors) {
    // An odd last hex digit is filled up with 0, so 414 gives 41 40, "A@". Four base-85 characters
    // give three bytes, and z stands for four zero bytes only between groups. In run lengths 02
    // copies 3 bytes, FE (254) repeats the next byte 257 - 254 = 3 times and 80 ends the data; 05
    // asks for 6 bytes, and the 2 present are kept without a fault. The literals are split because
    // a hex escape would swallow the letters a to f.
    const FilterCase cases[] = {
        {"hex", "/Filter /ASCIIHexDecode", "41 42>", "AB"},
        {"hex odd digit", "/Filter /ASCIIHexDecode", "414>", "A@"},
        {"hex end of data", "/Filter /ASCIIHexDecode", "4142", "AB"},
        {"hex bad digit", "/Filter /ASCIIHexDecode", "41G2>", "", PDF_E_SYNTAX},
        {"a85", "/Filter /ASCII85Decode", "87cURD]j7BEbo80~>", "Hello world!"},
        {"a85 z", "/Filter /ASCII85Decode", "z~>", std::string(4, '\0')},
        {"a85 partial", "/Filter /ASCII85Decode", "9jqo~>", "Man"},
        {"a85 z inside a group", "/Filter /ASCII85Decode", "9jz~>", "", PDF_E_SYNTAX},
        {"a85 bad byte", "/Filter /ASCII85Decode", "9jq{~>", "", PDF_E_SYNTAX},
        {"run length", "/Filter /RunLengthDecode",
         std::string("\x02"
                     "abc\xfex\x80",
                     7),
         "abcxxx"},
        {"run length cut", "/Filter /RunLengthDecode",
         std::string("\x05"
                     "ab",
                     3),
         "ab"},
        {"one-element array", "/Filter [/ASCIIHexDecode]", "41>", "A"},
        {"two filters", "/Filter [/FlateDecode /DCTDecode]", "x", "", PDF_E_UNSUPPORTED},
        {"filter of another kind", "/Filter 5", "x", "", PDF_E_UNSUPPORTED},
        {"unknown name passes the data", "/Filter /Nothing", "raw", "raw"},
        {"JBIG2", "/Filter /JBIG2Decode /Width 1 /Height 1", "x", "", PDF_E_UNSUPPORTED},
        {"JPX without Height", "/Filter /JPXDecode /Width 1", "x", "", PDF_E_MISSING},
        {"CCITT K 1", "/Filter /CCITTFaxDecode /Width 8 /Height 1 /DecodeParms << /K 1 >>", "x", "",
         PDF_E_UNSUPPORTED},
        {"DCT Width a real", "/Filter /DCTDecode /Width 1.5", "x", "", PDF_E_KIND},
        {"predictor below 1", "/Filter /FlateDecode /DecodeParms << /Predictor 0 >>", "x", "",
         PDF_E_RANGE},
        {"negative columns", "/Filter /FlateDecode /DecodeParms << /Predictor 12 /Columns -1 >>",
         "x", "", PDF_E_RANGE},
        {"predictor 2 at 1 bit",
         "/Filter /FlateDecode /DecodeParms << /Predictor 2 /BitsPerComponent 1 >>", "x", "",
         PDF_E_UNSUPPORTED},
        {"broken inflate data", "/Filter /FlateDecode", "not zlib at all", "", PDF_E_DATA},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Bad predictor parameters come with the data "x", which is no zlib stream either. Their
        // range and support codes show that the parameters are checked before anything is
        // inflated.
        const auto d = decode(c.dict, c.data);
        EXPECT_EQ(d.code, c.code);
        if (c.code == 0) {
            EXPECT_EQ(d.bytes, c.expected);
        }
    }
}

std::string deflate(const std::string& in) {
    // compressBound gives the largest size the result can have. compress2 then sets size to the
    // real length, so the resize has to come after it.
    uLongf size = compressBound(uLong(in.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(in.data()), uLong(in.size()), 9),
              Z_OK);
    out.resize(size);
    return out;
}

// The same bytes on every run, and a shorter pattern is the start of a longer one. Of each 35
// bytes the first 7 are 'a' and the other 28 are noise, so coders meet both runs and data that
// hardly shrinks.
std::string pattern(size_t n) {
    std::string s(n, '\0');
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
        // Unsigned arithmetic wraps by definition. The step is taken for the 'a' bytes too, so the
        // noise depends on the position alone.
        x = x * 1103515245u + 12345u;
        s[i] = char((i / 7) % 5 == 0 ? 'a' : (x >> 24));
    }
    return s;
}

TEST(PdfFilters, FlateMatchesZlib) {
    // Takes in the empty stream, a single byte, and both sides of 4096.
    for (size_t n : {size_t(0), size_t(1), size_t(4095), size_t(4096), size_t(100000)}) {
        SCOPED_TRACE(n);
        const std::string plain = pattern(n);
        const auto d = decode("/Filter /FlateDecode", deflate(plain));
        EXPECT_EQ(d.code, 0);
        EXPECT_EQ(d.bytes, plain);
    }
    // Cut data gives what it held, as poppler does.
    const std::string plain = pattern(50000);
    const std::string z = deflate(plain);
    const auto cut = decode("/Filter /FlateDecode", z.substr(0, z.size() / 2));
    EXPECT_EQ(cut.code, 0);
    EXPECT_GT(cut.bytes.size(), 0u);
    // How much comes out depends on where the cut falls, so the test asks for a true beginning and
    // not for a length.
    EXPECT_EQ(cut.bytes, plain.substr(0, cut.bytes.size()));
}

// Rows of the PNG functions, each row led by its type byte.
std::string png_rows(const std::vector<std::string>& raw, const std::vector<int>& types, int bpp) {
    std::string out;
    // The row above the first one counts as zeros. The first row's size is used for all, so the
    // rows must be equally long, and types needs an entry for each.
    std::string prev(raw[0].size(), '\0');
    for (size_t r = 0; r < raw.size(); ++r) {
        const std::string& row = raw[r];
        out.push_back(char(types[r]));
        for (size_t i = 0; i < row.size(); ++i) {
            // The same byte of the pixel before, bpp bytes back; the first pixel has 0 there.
            const int left = i >= size_t(bpp) ? uint8_t(row[i - bpp]) : 0;
            const int up = uint8_t(prev[i]);
            const int corner = i >= size_t(bpp) ? uint8_t(prev[i - bpp]) : 0;
            int pred = 0;
            switch (types[r]) {
            case 1:
                pred = left;
                break;
            case 2:
                pred = up;
                break;
            case 3:
                pred = (left + up) / 2;
                break;
            case 4: {
                // Takes the neighbour nearest to left + up - corner; on a tie left goes before up,
                // and up before corner. With left 10, up 20 and corner 15, p is 15, the distances
                // are 5, 5 and 0, and corner is taken.
                const int p = left + up - corner;
                const int pa = std::abs(p - left), pb = std::abs(p - up), pc = std::abs(p - corner);
                pred = pa <= pb && pa <= pc ? left : (pb <= pc ? up : corner);
                break;
            }
            }
            // The difference is kept modulo 256: 5 - 10 is stored as 251, and adding 10 gives 5
            // again.
            out.push_back(char(uint8_t(row[i]) - pred));
        }
        // The plain row is kept, not the coded one, since the decoder predicts from rows it has
        // already restored.
        prev = row;
    }
    return out;
}

TEST(PdfFilters, PredictorsUndoEveryRowFunction) {
    std::vector<std::string> rows;
    std::string all;
    for (int r = 0; r < 5; ++r) {
        rows.push_back(pattern(12 + 0).substr(0, 12));
        // pattern starts afresh for each row, so this byte is what makes the rows differ: row 3
        // has 120 at index 3.
        rows.back()[r] = char(r * 40);
        all += rows.back();
    }
    // Colors 3 at 8 bits: 3 bytes per pixel, 4 columns.
    const std::string parms = "/DecodeParms << /Predictor 12 /Colors 3 /Columns 4 >>";
    // Predictor 12 names one function, yet the five rows use all five. The type byte of each row
    // must decide.
    const auto d =
        decode("/Filter /FlateDecode " + parms, deflate(png_rows(rows, {0, 1, 2, 3, 4}, 3)));
    EXPECT_EQ(d.code, 0);
    EXPECT_EQ(d.bytes, all);

    // Colors 1 at 4 bits: max(1, 4 / 8) = 1 byte per pixel.
    const auto half = decode("/Filter /FlateDecode /DecodeParms << /Predictor 15 "
                             "/BitsPerComponent 4 /Columns 24 >>",
                             deflate(png_rows(rows, {4, 3, 2, 1, 0}, 1)));
    // 24 columns of 4 bits make the same 12 bytes a row. The types run backwards, so type 4 meets
    // the zero row above the first one.
    EXPECT_EQ(half.bytes, all);

    std::string tiff;
    for (const std::string& row : rows) {
        for (size_t i = 0; i < row.size(); ++i) {
            // Predictor 2 takes the difference to the same colour of the pixel at the left, has no
            // type bytes and leaves the first pixel as it is.
            tiff.push_back(char(uint8_t(row[i]) - (i >= 3 ? uint8_t(row[i - 3]) : 0)));
        }
    }
    const auto t = decode("/Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 3 "
                          "/Columns 4 >>",
                          deflate(tiff));
    EXPECT_EQ(t.bytes, all);

    const auto bad = decode("/Filter /FlateDecode " + parms,
                            deflate(std::string("\x05", 1) + std::string(12, 'x')));
    EXPECT_EQ(bad.code, PDF_E_DATA) << "a row type above 4";
}

// A minimal LZW coder with early change, codes written MSB first.
std::string lzw_encode(const std::string& in, bool clear_first) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    int width = 9;
    auto put = [&](int code) {
        // At most 7 bits wait from earlier codes; older ones shift out at the top, already
        // written.
        acc = (acc << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(char((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    };
    std::vector<std::pair<std::string, int>> table;
    std::string w;
    // 256 clears the table and 257 ends the data, so the first free code is 258.
    int next = 258;
    auto find = [&](const std::string& s) {
        if (s.size() == 1) {
            return int(uint8_t(s[0]));
        }
        for (auto& e : table) {
            if (e.first == s) {
                return e.second;
            }
        }
        return -1;
    };
    if (clear_first) {
        put(256);
    }
    for (char c : in) {
        std::string wc = w + c;
        // Grows w while the longer string is known. A single byte always is, so w is never empty
        // when its code is written below.
        if (find(wc) >= 0) {
            w = wc;
            continue;
        }
        put(find(w));
        if (next < 4096) {
            table.emplace_back(wc, next++);
            // Widens as soon as entry 511 is stored. The decoder's table is one entry behind the
            // coder's, so it has to change when its own next entry is 511.
            if (next == 512 || next == 1024 || next == 2048) {
                ++width;
            }
        }
        if (next == 4094) {
            // The clear code still goes out at the old width; only after it do the table and the
            // width start over.
            put(256);
            table.clear();
            next = 258;
            width = 9;
        }
        w = std::string(1, c);
    }
    // Empty input has no string left over and gives the end code alone.
    if (!w.empty()) {
        put(find(w));
    }
    put(257);
    if (bits > 0) {
        // The last bits move to the top of their byte, with zeros below.
        out.push_back(char((acc << (8 - bits)) & 0xff));
    }
    return out;
}

std::string nine_bit_codes(const std::vector<int>& codes) {
    std::string out;
    uint32_t acc = 0;
    int bits = 0;
    for (int code : codes) {
        // The width is fixed, so codes must be below 512 and the list short enough that the
        // decoder stays at nine bits.
        acc = (acc << 9) | uint32_t(code);
        bits += 9;
        while (bits >= 8) {
            out.push_back(char((acc >> (bits - 8)) & 0xff));
            bits -= 8;
        }
    }
    if (bits > 0) {
        out.push_back(char((acc << (8 - bits)) & 0xff));
    }
    return out;
}

TEST(PdfFilters, LzwGrowsItsCodesEarly) {
    for (bool clear : {false, true}) {
        // The noise fills the table quickly and makes the codes grow. The run of z uses codes the
        // decoder has not stored yet: after "z" comes the code for "zz".
        const std::string plain = pattern(3000) + std::string(600, 'z') + "abababababab";
        const auto d = decode("/Filter /LZWDecode", lzw_encode(plain, clear));
        EXPECT_EQ(d.code, 0);
        EXPECT_EQ(d.bytes, plain);
    }
    // 258 as the first code repeats nothing; 300 lies beyond the table.
    EXPECT_EQ(decode("/Filter /LZWDecode", nine_bit_codes({258, 257})).code, PDF_E_DATA);
    EXPECT_EQ(decode("/Filter /LZWDecode", nine_bit_codes({65, 300, 257})).code, PDF_E_DATA);
    // 258 is the entry just being formed: the last string "A" plus its own first byte. So 65 gives
    // "A" and 258 gives "AA".
    EXPECT_EQ(decode("/Filter /LZWDecode", nine_bit_codes({65, 258, 257})).bytes, "AAA");
}

} // namespace
