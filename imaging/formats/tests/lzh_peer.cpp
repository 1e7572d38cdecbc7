// LZH output against Lhasa's -lh4- decoder: each output wrapped in a
// level-0 archive header (with the CRC-16 of the input) must extract to the
// input exactly.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/formats/tests/lzh_test_support.h"
#include "imaging/formats/tests/vmz_oracle_support.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

// The CRC-16 of LHA archives (reflected polynomial 0xA001, start 0).
uint16_t crc16(const std::vector<uint8_t>& data) {
    uint16_t crc = 0;
    for (uint8_t b : data) {
        crc ^= b;
        for (int i = 0; i < 8; ++i) {
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(v >> (8 * i)));
    }
}

// A one-file level-0 archive of method -lh4-.
std::vector<uint8_t> archive(const std::string& name, const std::vector<uint8_t>& original,
                             const std::vector<uint8_t>& coded) {
    std::vector<uint8_t> h;
    for (char c : std::string("-lh4-")) {
        h.push_back(uint8_t(c));
    }
    put32(h, uint32_t(coded.size()));
    put32(h, uint32_t(original.size()));
    put32(h, 0x5A8E6000); // 2025-04-14 12:00:00 in DOS form
    h.push_back(0x20);    // archive attribute
    h.push_back(0);       // header level
    h.push_back(uint8_t(name.size()));
    h.insert(h.end(), name.begin(), name.end());
    const uint16_t crc = crc16(original);
    h.push_back(uint8_t(crc));
    h.push_back(uint8_t(crc >> 8));
    uint8_t sum = 0;
    for (uint8_t b : h) {
        sum = uint8_t(sum + b);
    }
    // The header after its size and sum, built at its final size: g++ 12
    // at -O2 takes an insert into a two-byte vector for a read past it.
    std::vector<uint8_t> out(2 + h.size());
    out[0] = uint8_t(h.size());
    out[1] = sum;
    std::copy(h.begin(), h.end(), out.begin() + 2);
    out.insert(out.end(), coded.begin(), coded.end());
    out.push_back(0); // end of the archive
    return out;
}

TEST(LzhPeer, LhasaRestoresEveryInput) {
    if (!kv::test::have_tool("lha")) {
        GTEST_SKIP() << "lha is not installed (package lhasa; scripts/setup.sh installs it)";
    }
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    } inputs[] = {
        {"empty", {}},
        {"repeat", std::vector<uint8_t>(10000, 'A')},
        {"random", lzh_test::random_bytes(1 << 20, 5)},
        {"text", lzh_test::text_bytes(300000)},
        {"bitmap", lzh_test::bitmap_bytes(105, 148)},
        {"one", {0x42}},
        {"far", lzh_test::periodic_bytes(4095, 100000, 2)},
        {"beyond", lzh_test::periodic_bytes(4096, 50000, 2)},
        {"runs", lzh_test::run_bytes()},
    };
    kv::test::TempDir dir("kvlzh");
    for (const Input& in : inputs) {
        lzh_test::Coded coded = lzh_test::code(in.bytes, 4096);
        const std::string path = dir.file(std::string(in.name) + ".lzh");
        kv::test::write_bytes(path, archive(in.name, in.bytes, coded.bytes));
        kv::test::ToolResult r = kv::test::run_tool({"lha", "xfqw=" + dir.file("out"), path});
        ASSERT_TRUE(r.ok()) << in.name << ": " << r.err << r.out;
        EXPECT_EQ(kv::test::read_bytes(dir.file("out/" + std::string(in.name))), in.bytes)
            << in.name;
    }
}

// The Vmz tests' own -lh4- decoder must read what Lhasa reads, and agree on
// the check word; otherwise its verdicts on documents would prove nothing.
TEST(LzhPeer, OracleDecoderAgreesWithLhasa) {
    if (!kv::test::have_tool("lha")) {
        GTEST_SKIP() << "lha is not installed (package lhasa; scripts/setup.sh installs it)";
    }
    struct Input {
        const char* name;
        std::vector<uint8_t> bytes;
    } inputs[] = {
        {"empty", {}},
        {"one", {0x42}},
        {"repeat", std::vector<uint8_t>(10000, 'A')},
        {"random", lzh_test::random_bytes(1 << 20, 9)},
        {"text", lzh_test::text_bytes(200000)},
        {"bitmap", lzh_test::bitmap_bytes(105, 148)},
    };
    kv::test::TempDir dir("kvlzhoracle");
    for (const Input& in : inputs) {
        lzh_test::Coded coded = lzh_test::code(in.bytes, 1000);
        const std::string raw = dir.file(std::string(in.name) + ".raw");
        kv::test::write_bytes(raw, coded.bytes);
        vmz_oracle::Result o =
            vmz_oracle::lzh_decode(raw, dir.file(std::string(in.name) + ".out"), in.bytes.size());
        ASSERT_TRUE(o.ok) << in.name << ": " << o.error;
        EXPECT_EQ(uint32_t(o.num("check")), coded.check) << in.name;

        const std::string path = dir.file(std::string(in.name) + ".lzh");
        kv::test::write_bytes(path, archive(in.name, in.bytes, coded.bytes));
        kv::test::ToolResult r = kv::test::run_tool({"lha", "xfqw=" + dir.file("out"), path});
        ASSERT_TRUE(r.ok()) << in.name << ": " << r.err << r.out;
        const std::vector<uint8_t> ours =
            kv::test::read_bytes(dir.file(std::string(in.name) + ".out"));
        EXPECT_EQ(ours, kv::test::read_bytes(dir.file("out/" + std::string(in.name)))) << in.name;
        EXPECT_EQ(ours, in.bytes) << in.name;
    }
    // Damage must be reported, not decoded into something.
    std::vector<uint8_t> bytes = lzh_test::code(lzh_test::text_bytes(5000), 0).bytes;
    const std::string cut = dir.file("cut.raw");
    kv::test::write_bytes(cut,
                          std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2));
    EXPECT_FALSE(vmz_oracle::lzh_decode(cut, dir.file("cut.out"), 5000).ok);
    EXPECT_FALSE(vmz_oracle::lzh_decode(cut, dir.file("cut.out"), 4999).ok);
    bytes.push_back(0x80);
    kv::test::write_bytes(cut, bytes);
    EXPECT_FALSE(vmz_oracle::lzh_decode(cut, dir.file("cut.out"), 5000).ok);
}

} // namespace
