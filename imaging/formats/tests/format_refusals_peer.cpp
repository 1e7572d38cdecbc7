// The format probe tries every reader on every file: each reader's factory
// must take its own files and give none, without a report, on the files of
// the other formats (made by their own tools) and on tiny files.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "imaging/core/byte_array_storage.h"
#include "imaging/formats/read_cals.h"
#include "imaging/formats/read_edmics.h"
#include "imaging/formats/read_gif.h"
#include "imaging/formats/read_png.h"
#include "imaging/formats/read_sunras.h"
#include "tests/support/files.h"
#include "tests/support/image_compare.h"
#include "tests/support/imaging/quiet_reports.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One reader under test. The format text is compared with the owner named for each file, so both
// must be spelled alike.
struct Factory {
    const char* format;
    std::function<bool(InputStorage*)> accepts; // the record is released at once
};

// Turns a factory's answer into yes or no. A refusal is a null record and also passes through
// release, which therefore has to accept null.
template <class Record> bool taken(Record* record) {
    RstPrivateHeader::release(record);
    return record != nullptr;
}

// The list is built on the first call and shared by the tests. The last test also takes its
// expected number of reports from the list's size, so a reader added here is covered by all of
// them.
const std::vector<Factory>& factories() {
    static const std::vector<Factory> all = {
        {"cals", [](InputStorage* s) { return taken(RstReadCALSRaster::private_header(s)); }},
        {"rlc", [](InputStorage* s) { return taken(RstReadEdmicsRLC::private_header(s)); }},
        {"mmr", [](InputStorage* s) { return taken(RstReadEdmicsMMR::private_header(s)); }},
        {"sun", [](InputStorage* s) { return taken(RstReadSunras::private_header(s)); }},
        {"png", [](InputStorage* s) { return taken(RstReadPNG::private_header(s)); }},
        {"gif", [](InputStorage* s) { return taken(RstReadGIF23::private_header(s)); }},
    };
    return all;
}

// Writes the source pictures for the tools, and builds the rlc, sane and mmr files directly from
// packed headers and zero bytes. The '>' makes the fields big-endian without alignment gaps, and
// the height comes before the width in all three. The P4 rows of 23 pixels take (23 + 7) // 8 = 3
// bytes each.
const char* kPictures = R"(import struct, sys
d = sys.argv[1]
w, h = 23, 9
open(d + '/in.ppm', 'wb').write(b'P6\n%d %d\n255\n' % (w, h) +
    bytes((x * 11 + y * 3 + c * 50) & 255 for y in range(h) for x in range(w) for c in range(3)))
open(d + '/in.pbm', 'wb').write(b'P4\n%d %d\n' % (w, h) +
    bytes((0xA5 ^ y) & 255 for y in range(h) for x in range((w + 7) // 8)))
rlc = b'RLC\0' + struct.pack('>IHHII', 0, h, w, 200, 1) + bytes(8) + bytes(4) + bytes(40)
open(d + '/f.rlc', 'wb').write(rlc)
sane = b'Sane' + struct.pack('>HH', h, w) + bytes(262) + struct.pack('>H', 200) + bytes(292)
open(d + '/f.sane', 'wb').write(sane)
mmr = struct.pack('>HH', 0xFFFF, 1) + bytes(128) + struct.pack('>HH', 0xFFFE, 1) + bytes(472)
mmr += struct.pack('>HH', 0xFFFD, 1) + bytes(120) + struct.pack('>ii', h, w) + bytes(40)
open(d + '/f.mmr', 'wb').write(mmr)
)";

// The fixture supplies reports(), a list of pairs of code and text, which the tests clear before
// the calls and inspect after them.
class FormatRefusals : public codec_test::QuietReports {};

// Twelve files meet six factories, 72 calls in which a factory may accept only its own format.
// Then 40 tiny inputs follow: four made by hand and three cuts of each file.
TEST_F(FormatRefusals, EachFactoryTakesOnlyItsOwnFiles) {
    REQUIRE_TOOLS("convert", "pnmtorast", "pamtopng", "ppmtogif");
    kv::test::TempDir dir("refusals");
    // The script has to run first, because the tools below convert the in.ppm and in.pbm it
    // writes.
    ASSERT_TRUE(kv::test::run_tool({kv::test::python(), "-c", kPictures, dir.path()}).ok());
    const std::string ppm = dir.file("in.ppm"), pbm = dir.file("in.pbm");
    // The CALS: prefix sets the output format whatever the file's extension is; the loop below
    // lets convert choose it by extension.
    ASSERT_TRUE(kv::test::run_tool({"convert", pbm, "CALS:" + dir.file("f.cal")}).ok());
    for (const char* kind : {"bmp", "tif", "jpg"}) {
        ASSERT_TRUE(kv::test::run_tool({"convert", ppm, dir.file(std::string("f.") + kind)}).ok());
    }
    ASSERT_EQ(kv::test::run_with_files({"pnmtorast", "-rle"}, ppm, dir.file("f.ras")), 0);
    ASSERT_EQ(kv::test::run_with_files({"pamtopng"}, ppm, dir.file("f.png")), 0);
    ASSERT_EQ(kv::test::run_with_files({"ppmtogif"}, ppm, dir.file("f.gif")), 0);
    // The file and the factory that takes it ("" none).
    const std::map<std::string, std::string> files = {
        {"f.cal", "cals"}, {"f.rlc", "rlc"}, {"f.sane", "rlc"}, {"f.mmr", "mmr"},
        {"f.ras", "sun"},  {"f.png", "png"}, {"f.gif", "gif"},  {"f.bmp", ""},
        {"f.tif", ""},     {"f.jpg", ""},    {"in.ppm", ""},    {"in.pbm", ""},
    };
    struct Tiny {
        std::string name;
        std::string owner;
        Bytes bytes;
    };
    std::vector<Tiny> cut = {{"0 bytes", "", {}},
                             {"1 byte", "", {0}},
                             {"3 bytes", "", {0, 0, 0}},
                             {"5 bytes", "", {0, 0, 0, 0, 0}}};
    for (const auto& [name, owner] : files) {
        const Bytes bytes = kv::test::read_bytes(dir.file(name));
        // More than 5 bytes are needed so that the cuts to 1, 3 and 5 bytes below stay inside the
        // vector and really shorten the file.
        ASSERT_GT(bytes.size(), 5u) << name;
        for (const Factory& f : factories()) {
            // Each factory gets a new storage, so it starts at the beginning however far the one
            // before it has read.
            ByteArrayInputStorage storage(bytes.data(), int(bytes.size()));
            reports().clear();
            // The owner is a std::string, so this compares text. An empty owner equals no format,
            // and then every factory has to refuse.
            EXPECT_EQ(f.accepts(&storage), owner == f.format) << f.format << " on " << name;
            EXPECT_TRUE(reports().empty()) << f.format << " on " << name;
        }
        // The beginnings of every file, for the readers of the other formats
        // (to its own reader a file cut short may be a broken file).
        for (size_t n : {1, 3, 5}) {
            // The owner goes along with the cut: "f.png cut to 3" is tried on the five other
            // factories and skipped for png.
            cut.push_back({name + " cut to " + std::to_string(n), owner,
                           Bytes(bytes.begin(), bytes.begin() + long(n))});
        }
    }
    for (const Tiny& t : cut) {
        for (const Factory& f : factories()) {
            if (t.owner == f.format) {
                continue;
            }
            // An empty file is still a storage that can be read.
            static const uint8_t nothing = 0;
            // data() of an empty vector may be null, so the address of a static byte stands in for
            // it. The size stays 0, so that byte is not part of the file.
            ByteArrayInputStorage storage(t.bytes.empty() ? &nothing : t.bytes.data(),
                                          int(t.bytes.size()));
            reports().clear();
            EXPECT_FALSE(f.accepts(&storage)) << f.format << " on " << t.name;
            EXPECT_TRUE(reports().empty()) << f.format << " on " << t.name;
        }
    }
}

// The readers' tests check against these tools; a missing one would only
// skip them, so its absence fails here (scripts/setup.sh installs them all).
TEST(ReaderPeers, AreInstalled) {
    // The list is longer than what FormatRefusals runs: rasttopnm, pngcheck and gif2rgb are not
    // used there. EXPECT instead of ASSERT lets one run name every missing tool.
    for (const char* tool :
         {"convert", "pnmtorast", "rasttopnm", "ppmtogif", "pamtopng", "pngcheck", "gif2rgb"}) {
        EXPECT_TRUE(kv::test::have_tool(tool)) << tool;
    }
    EXPECT_TRUE(kv::test::have_python_modules({"PIL"}));
}

// Unlike a file of another format, which is refused silently, a null or closed storage must be
// refused with a report of -2.
TEST_F(FormatRefusals, StoragesThatCannotBeReadAreTheCallersFault) {
    ByteArrayInputStorage closed(nullptr, 0);
    closed.close();
    for (InputStorage* storage :
         {static_cast<InputStorage*>(nullptr), static_cast<InputStorage*>(&closed)}) {
        // The list is cleared once per storage and not per factory, so the reports of all
        // factories gather and their total must equal the number of factories.
        reports().clear();
        for (const Factory& f : factories()) {
            EXPECT_FALSE(f.accepts(storage)) << f.format;
        }
        ASSERT_EQ(reports().size(), factories().size());
        for (const auto& r : reports()) {
            EXPECT_EQ(r.first, -2) << r.second;
        }
    }
}

} // namespace
