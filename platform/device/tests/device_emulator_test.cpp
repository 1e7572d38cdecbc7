// The emulator on its own: connections and the lock, and the packets it
// refuses. Packets here are written byte by byte from the device's tables.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "kv_device_mask.h"
#include "platform/device/device_emulator.h"
#include "platform/device/device_store.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::device::Json;
using Bytes = std::vector<uint8_t>;

// Tests the emulator on a state in memory, then DeviceStore on temporary files. Requests are built
// as raw bytes: Put16 writes the high byte first, Header starts a packet, Block appends one part,
// and the test adds the items behind it. The Emulator fixture opens and locks connection a; its
// Packet wraps a request in a command block, runs it through Command and unpacks the outcome into
// a Call, after which tests look at the Call, the state or both. The DeviceStore tests check the
// file's text, mode, links and neighbours, and changes made by other writers.
void Put16(Bytes& b, size_t at, uint16_t v) {
    b[at] = uint8_t(v >> 8);
    b[at + 1] = uint8_t(v);
}

// Ten bytes: the number of blocks at 0, two reserved bytes left zero at 2, the lock kind at 4 and
// the masked passcode at 6. The passcode fills four bytes, high byte first, before the mask: 4321
// is 0, 0, 0x10, 0xE1. blocks must match the Block calls that follow, since Block does not update
// it.
Bytes Header(uint16_t blocks, uint16_t lock = 0, uint16_t passcode = 0) {
    Bytes b(10, 0);
    Put16(b, 0, blocks);
    Put16(b, 4, lock);
    const uint8_t word[4] = {0, 0, uint8_t(passcode >> 8), uint8_t(passcode)};
    for (int i = 0; i < 4; ++i)
        b[6 + i] = word[i] ^ kv::device::kXspMask[i];
    return b;
}
// Appends six bytes and leaves the header alone. After a header and one block the packet is 16
// bytes long, so the first item's bytes start at 16.
void Block(Bytes& b, uint8_t cls, uint8_t kind, uint16_t param, uint16_t count) {
    const size_t at = b.size();
    b.resize(at + 6, 0);
    b[at] = cls;
    b[at + 1] = kind;
    Put16(b, at + 2, param);
    Put16(b, at + 4, count);
}

// result is what the call itself returned; status and detail are what the device wrote into the
// command block. A refused packet can have result 0 and a status other than 0, so tests check them
// apart.
struct Call {
    uint32_t result = 0;
    uint8_t status = 0, detail = 0;
    Bytes answer;
};

class Emulator : public ::testing::Test {
protected:
    // Code 1 opens the named device on a connection and code 8 takes its lock, so every test of
    // this fixture starts with a holding the lock. The order matters: the connection must be open
    // before it locks.
    void SetUp() override {
        state = kv::device::DefaultState();
        // The small capacities put the limits within reach of short packets: three numbers are
        // already too many for server. The reads in RefusesWhatBreaksTheForms rely on email 3 and
        // email_group 2.
        state["capacities"] = {
            {"email", 3}, {"email_group", 2}, {"server", 2}, {"fax", 4}, {"fax_group", 2}};
        char name[] = "ZT Pelvorant M5570 QD Scanner";
        ASSERT_EQ(kv::device::Command(state, a, 1, name).result, 0u);
        ASSERT_EQ(kv::device::Command(state, a, 8, nullptr).result, 0u);
    }
    // Sends one request, on connection a unless c names another. An exchange (0x50) passes a
    // second buffer of capacity bytes for the answer; a send (0x51) passes the request alone.
    Call Packet(const Bytes& request, bool exchange, uint32_t capacity = 4096,
                kv::device::Connection* c = nullptr) {
        uint8_t block[64] = {};
        block[1] = exchange ? 0x50 : 0x51;
        const uint32_t len = uint32_t(request.size());
        // Lengths in the command block go high byte first: 16 becomes 0, 0, 0, 16. The buffer
        // count and the addresses are copied in the machine's own order instead, with memcpy
        // because offsets such as 44 and 52 are not multiples of eight.
        for (int i = 0; i < 4; ++i)
            block[4 + i] = uint8_t(len >> (24 - 8 * i));
        const uint32_t buffers = exchange ? 2 : 1;
        std::memcpy(block + 40, &buffers, 4);
        const uint64_t req = uint64_t(uintptr_t(request.data()));
        std::memcpy(block + 44, &req, 8);
        Bytes answer(capacity);
        if (exchange) {
            const uint64_t ans = uint64_t(uintptr_t(answer.data()));
            std::memcpy(block + 52, &ans, 8);
            for (int i = 0; i < 4; ++i)
                block[60 + i] = uint8_t(capacity >> (24 - 8 * i));
        }
        Call call;
        call.result = kv::device::Command(state, c ? *c : a, 6, block).result;
        call.status = block[2];
        call.detail = block[3];
        // The field that carried the request's length now holds the answer's. The minimum keeps
        // resize from growing the answer past what the buffer had, should the device report more.
        const uint32_t n = uint32_t(block[4]) << 24 | block[5] << 16 | block[6] << 8 | block[7];
        if (exchange && call.status == 0)
            answer.resize(std::min<size_t>(n, answer.size()));
        call.answer = exchange ? answer : Bytes();
        return call;
    }
    Json state;
    kv::device::Connection a;
};

TEST_F(Emulator, LockBelongsToOneConnection) {
    kv::device::Connection b;
    char name[] = "ZT Pelvorant M5570 QD Scanner";
    // Opening is not exclusive: b connects while a holds the lock, and only its lock and unlock
    // calls are refused.
    ASSERT_EQ(kv::device::Command(state, b, 1, name).result, 0u);
    EXPECT_EQ(kv::device::Command(state, b, 8, nullptr).result, kv::device::kSharingViolation);
    EXPECT_EQ(kv::device::Command(state, b, 9, nullptr).result, kv::device::kNotLocked);
    Bytes q = Header(1);
    Block(q, 1, 7, 0, 0);
    // The same query is refused on b and answered on a, so the holder decides and not the packet.
    // 18 bytes is the size of the whole answer, as PasscodeAndLockState checks.
    EXPECT_EQ(Packet(q, true, 18, &b).detail, kv::device::kDetailNotLocked);
    EXPECT_EQ(Packet(q, true, 18).status, 0);
    // Once a lets go, b's lock call succeeds with nothing else changed.
    EXPECT_EQ(kv::device::Command(state, a, 9, nullptr).result, 0u);
    EXPECT_EQ(kv::device::Command(state, b, 8, nullptr).result, 0u);
    char other[] = "Another scanner";
    kv::device::Connection c;
    EXPECT_EQ(kv::device::Command(state, c, 1, other).result, kv::device::kNoSuchDevice);
}

TEST_F(Emulator, RefusesWhatBreaksTheForms) {
    struct Case {
        const char* name;
        Bytes request;
        bool exchange;
        uint8_t detail;
    };
    // A read with two blocks whose counts must equal the capacities from SetUp, 3 and 2. With e =
    // 3 and param 1 it is well formed, so each case below spoils one thing.
    auto read_email = [](uint16_t e, uint16_t param = 1) {
        Bytes r = Header(2);
        Block(r, 1, 0, param, e);
        Block(r, 1, 1, 1, 2);
        return r;
    };
    // count is given apart from the numbers so that the two can disagree: del({1}, 2) announces
    // two numbers and carries one.
    auto del = [](std::vector<uint16_t> numbers, uint16_t count) {
        Bytes r = Header(1);
        Block(r, 2, 2, 0, count);
        for (uint16_t n : numbers) {
            r.push_back(uint8_t(n >> 8));
            r.push_back(uint8_t(n));
        }
        return r;
    };
    Bytes reserved = read_email(3);
    // Byte 3 is the low byte of the header's reserved pair.
    reserved[3] = 1;
    Bytes write_short = Header(1);
    Block(write_short, 1, 2, 0, 1);
    // A server item takes 370 bytes, as in WritesAndDeletesChangeTheBook, so 369 cuts it one byte
    // short.
    write_short.resize(write_short.size() + 369, 0);
    Bytes write_long = Header(1);
    // No items announced, but one byte follows the block.
    Block(write_long, 1, 2, 0, 0);
    write_long.push_back(0);
    Bytes bad_text = Header(2);
    Block(bad_text, 1, 3, 0, 1);
    bad_text.resize(bad_text.size() + 88, 0);
    // The item starts at 16 with its number, so this low byte makes it number 1. The name follows
    // at 18 and is filled to its 34th byte, which leaves no room for a zero.
    bad_text[17] = 1;
    std::memset(bad_text.data() + 18, 'n', 34); // a name without its zero
    Block(bad_text, 1, 4, 0, 0);
    Bytes stray_passcode = Header(1, 0, 7);
    Block(stray_passcode, 1, 7, 0, 0);
    const std::vector<Case> cases = {
        {"header reserved", reserved, true, kv::device::kDetailForm},
        {"read count not the capacity", read_email(2), true, kv::device::kDetailForm},
        {"read parameter", read_email(3, 0), true, kv::device::kDetailForm},
        {"read as a send", read_email(3), false, kv::device::kDetailBuffers},
        {"delete unsorted", del({2, 1}, 2), false, kv::device::kDetailOrder},
        {"delete past capacity", del({1, 2, 3}, 3), false, kv::device::kDetailCapacity},
        {"delete number 0", del({0}, 1), false, kv::device::kDetailCapacity},
        {"delete list short", del({1}, 2), false, kv::device::kDetailLength},
        {"write item cut", write_short, false, kv::device::kDetailItem},
        {"write bytes past its items", write_long, false, kv::device::kDetailLength},
        {"write text without zero", bad_text, false, kv::device::kDetailItem},
        {"passcode with lock kind 0", stray_passcode, true, kv::device::kDetailForm},
    };
    // A refusal of the packet's form is reported in the status, while the call itself still
    // returns 0. The detail tells which rule refused it, so a case cannot pass on the wrong
    // ground.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Refused packets are logged too, so the log has to grow in each round.
        const size_t logged = state["log"].size();
        const Call call = Packet(c.request, c.exchange);
        EXPECT_EQ(call.result, 0u);
        EXPECT_EQ(call.status, kv::device::kStatusProtocol);
        EXPECT_EQ(call.detail, c.detail);
        EXPECT_GT(state["log"].size(), logged);
    }
    // The list was empty at the start, so neither the cut item nor any other refused write left an
    // entry in it.
    EXPECT_TRUE(state["book"]["server"].empty());
}

TEST_F(Emulator, PasscodeAndLockState) {
    state["lock"] = "scanfax";
    state["passcode"] = 4321;
    // This query carries lock kind 0 and no passcode, yet it is answered on a locked device.
    Bytes q = Header(1);
    Block(q, 1, 7, 0, 0);
    const Call answer = Packet(q, true, 18);
    ASSERT_EQ(answer.status, 0);
    ASSERT_EQ(answer.answer.size(), 18u);
    // Bytes 16 and 17 follow the header and the one block. They report a scanfax lock as 1,
    // although the header that gets past that lock carries kind 2.
    EXPECT_EQ(answer.answer[16], 0);
    EXPECT_EQ(answer.answer[17], 1);
    // Both parts must be right: kind 2 with 4320 and kind 1 with the correct 4321 are each refused
    // with 0x81.
    for (auto [lock, pass, status] : std::vector<std::tuple<uint16_t, uint16_t, uint8_t>>{
             {2, 4321, 0}, {2, 4320, 0x81}, {1, 4321, 0x81}}) {
        Bytes c = Header(1, lock, pass);
        Block(c, 1, 7, 0, 0);
        EXPECT_EQ(Packet(c, true, 18).status, status) << lock << " " << pass;
    }
    // Unlike the query above, this packet needs the lock kind and passcode: with kind 0 it is
    // refused.
    Bytes spec = Header(5);
    for (uint8_t k = 0; k < 5; ++k)
        Block(spec, 0, k, 0, 0);
    EXPECT_EQ(Packet(spec, true, 60).status, 0x81); // lock kind 0 on a locked device
}

TEST_F(Emulator, WritesAndDeletesChangeTheBook) {
    Bytes w = Header(1);
    Block(w, 1, 2, 0, 1);
    const size_t at = w.size();
    // resize fills the item with zeros, so the five bytes of the name copied below already have
    // their end.
    w.resize(at + 370, 0);
    Put16(w, at, 2);
    w[at + 2] = 1;
    std::memcpy(w.data() + at + 4, "share", 5);
    ASSERT_EQ(Packet(w, false).status, 0);
    ASSERT_EQ(state["book"]["server"].size(), 1u);
    EXPECT_EQ(state["book"]["server"][0]["name"], "share");
    EXPECT_EQ(state["counters"]["writes"]["server"]["items"], 1);
    // The delete names the entry by its number alone, the two bytes 0 and 2.
    Bytes d = Header(1);
    Block(d, 2, 2, 0, 1);
    d.push_back(0);
    d.push_back(2);
    ASSERT_EQ(Packet(d, false).status, 0);
    EXPECT_TRUE(state["book"]["server"].empty());
}

TEST_F(Emulator, FaultsFireOnTheirCallsOnly) {
    // The first fault skips one matching call and fires on the next two, so of four unlocks the
    // second and third fail. The third fault has neither "nth" nor "times" and fires on each lock
    // call.
    state["faults"] =
        Json::array({{{"code", 9}, {"nth", 2}, {"times", 2}, {"return", "0x80210006"}},
                     {{"code", 8}, {"seconds", 5}, {"injected", 0.0}, {"return", 1}}, // long over
                     {{"code", 8}, {"delay_ms", 30}}});
    std::vector<uint32_t> unlocks;
    for (int i = 0; i < 4; ++i) {
        kv::device::Command(state, a, 8, nullptr);
        unlocks.push_back(kv::device::Command(state, a, 9, nullptr).result);
    }
    EXPECT_EQ(unlocks, (std::vector<uint32_t>{0, 0x80210006, 0x80210006, 0}));
    // The delay is handed back in the outcome and not slept here; the driver library sleeps once
    // its Modify has returned.
    const kv::device::Outcome lock = kv::device::Command(state, a, 8, nullptr);
    EXPECT_EQ(lock.result, 0u);
    EXPECT_EQ(lock.delay_ms, 30u);
    EXPECT_EQ(state["faults"][0]["fired"], 2);
    EXPECT_FALSE(state["faults"][1].contains("fired"));
    // Calls that a fault answered are counted as well: four unlocks, two of them failed by the
    // fault.
    EXPECT_EQ(state["counters"]["calls"]["9"]["count"], 4);
}

// A fault with "times" and no "nth" fires on the first calls it matches and
// then stops, as one with "nth" 1 does.
TEST_F(Emulator, TimesAloneLimitsAFault) {
    state["faults"] = Json::array({{{"code", 9}, {"times", 3}, {"return", "0x80070020"}}});
    std::vector<uint32_t> unlocks;
    for (int i = 0; i < 5; ++i) {
        kv::device::Command(state, a, 8, nullptr);
        unlocks.push_back(kv::device::Command(state, a, 9, nullptr).result);
    }
    EXPECT_EQ(unlocks, (std::vector<uint32_t>{0x80070020, 0x80070020, 0x80070020, 0, 0}));
    // Calls four and five also match the code, but "fired" counts firings and not matches, so it
    // stays at 3.
    EXPECT_EQ(state["faults"][0]["fired"], 3);
}

TEST(DeviceStore, ChangesSurviveAndMissingFileIsADefaultDevice) {
    kv::test::TempDir dir;
    kv::device::DeviceStore store(dir.file("sub/state.json"));
    Json s;
    // Reading a missing file succeeds and gives the default state. Read accepts a null error when
    // the caller does not want the message.
    ASSERT_TRUE(store.Read(s, nullptr));
    EXPECT_EQ(s["capacities"]["fax"], 200);
    std::string error;
    ASSERT_TRUE(store.Modify(
        [](Json& st) {
            st["online"] = 5;
            return true;
        },
        &error))
        << error;
    ASSERT_TRUE(store.Read(s, nullptr));
    EXPECT_EQ(s["online"], 5);
    kv::test::TempDir bad;
    // The text breaks off inside an array, so it is neither whole JSON nor an object; the message
    // is the same for a file of either sort.
    FILE* f = fopen(bad.file("s.json").c_str(), "w");
    fputs("[1, 2", f);
    fclose(f);
    EXPECT_FALSE(kv::device::DeviceStore(bad.file("s.json")).Read(s, &error));
    EXPECT_NE(error.find("not a JSON object"), std::string::npos);
}

// The file is written by our own writer; it must stay what dump(2) gives.
TEST(DeviceStore, StateTextIsTheLibrarysPrettyText) {
    // dump escapes control characters below 0x20, quotes and backslashes, and leaves 0x7f and
    // UTF-8 bytes as they are. The nested empty lists and objects must stay on one line as [] and
    // {}. The UTF-8 text is split in two literals because an e right after \x9f would be read as
    // another hex digit.
    const std::vector<Json> cases = {
        kv::device::DefaultState(),
        Json::object(),
        Json::array(),
        Json{{"plain", "0a1b2c"},
             {"quote", "say \"hi\"\\"},
             {"control", std::string("a\tb\x01\x7f")}},
        Json{{"utf8", "Gr\xc3\xbc\xc3\x9f"
                      "e \xe2\x82\xac"},
             {"k\xc3\xa9y \"q\"", 1}},
        Json{{"n", nullptr},
             {"t", true},
             {"f", false},
             {"i", -42},
             {"u", 18446744073709551615u},
             {"d", 0.1},
             {"e", 1e300}},
        Json{{"nested", {{"a", Json::array({1, Json::object(), Json::array(), {{"b", {2, 3}}}})}}}},
        Json::parse(R"([[], {}, [[1]], {"x": {"y": []}}])"),
    };
    for (const Json& j : cases)
        EXPECT_EQ(kv::device::StateText(j), j.dump(2) + "\n") << j.dump();
    // Long strings are scanned eight bytes at a time: a byte that needs
    // escaping (or a UTF-8 byte) at every place of a 19-byte text.
    for (const char* odd : {"\"", "\\", "\x1f", "\x7f", "\xc3\xa9", "\n"}) {
        // Nineteen bytes are two groups of eight and a rest of three, so places 0 to 7, 8 to 15
        // and 16 to 18 test both groups and the tail. The two-byte character also makes the text
        // one byte longer.
        for (size_t at = 0; at < 19; ++at) {
            std::string text(19, 'a');
            text.replace(at, 1, odd);
            const Json j = {{"s", text}};
            EXPECT_EQ(kv::device::StateText(j), j.dump(2) + "\n") << j.dump();
        }
    }
}

// The library's calls replace the file without flushing it (and without
// renaming over it): each change is seen whole, nothing is left beside it.
TEST(DeviceStore, UnflushedChangesLeaveOneWholeFile) {
    kv::test::TempDir dir;
    const std::string path = dir.file("state.json");
    kv::device::DeviceStore store(path);
    for (int i = 1; i <= 3; ++i) {
        std::string error;
        ASSERT_TRUE(store.Modify(
            [&](Json& st) {
                st["online"] = i;
                return true;
            },
            &error, kv::device::DeviceStore::Flush::no_wait))
            << error;
        Json s;
        // A second store on the same path has to see the change, so it cannot come from the memory
        // of the first object.
        ASSERT_TRUE(kv::device::DeviceStore(path).Read(s, nullptr));
        EXPECT_EQ(s["online"], i);
        // The exact comparison also finds bytes left over from an earlier, longer text.
        EXPECT_EQ(kv::test::read_text(path), kv::device::StateText(s));
    }
    // The lock file stays between changes and is expected here, but no temporary file may.
    // Directory order is not specified, hence the sort.
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir.path()))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"state.json", "state.json.lock"}));
}

// The state holds the device's passcode: whatever the file's mode was, and
// however the change was written, the file is the owner's alone afterwards,
// and a link to it stays a link.
TEST(DeviceStore, TheStateFileIsPrivateAfterEveryWrite) {
    using Flush = kv::device::DeviceStore::Flush;
    struct Case {
        const char* what;
        int mode_before; // -1: no file yet
        bool linked;
    } cases[] = {
        {"new file", -1, false},
        {"world-readable file", 0644, false},
        {"file open to all", 0666, false},
        {"file behind a link", 0644, true},
    };
    for (const Case& c : cases) {
        for (Flush flush : {Flush::wait, Flush::no_wait}) {
            SCOPED_TRACE(std::string(c.what) +
                         (flush == Flush::wait ? ", waited" : ", not waited"));
            kv::test::TempDir dir;
            const std::string real = dir.file("real.json");
            const std::string path = c.linked ? dir.file("state.json") : real;
            if (c.mode_before >= 0) {
                kv::test::write_text(real, kv::device::StateText(kv::device::DefaultState()));
                // The mode is set explicitly because the one a new file gets depends on the
                // process's umask.
                ASSERT_EQ(chmod(real.c_str(), mode_t(c.mode_before)), 0);
            }
            if (c.linked) {
                // A relative target is looked up from the link's own directory, so this points at
                // the file beside it.
                ASSERT_EQ(symlink("real.json", path.c_str()), 0);
            }
            kv::device::DeviceStore store(path);
            // The second round starts from the file the first one left, so a write over an already
            // private file is checked as well.
            for (int i = 1; i <= 2; ++i) {
                std::string error;
                ASSERT_TRUE(store.Modify(
                    [&](Json& st) {
                        st["passcode"] = 1234 + i;
                        return true;
                    },
                    &error, flush))
                    << error;
                struct stat st;
                // stat looks at the real file and lstat at the path itself. Renaming a new file
                // over the link would turn it into a plain file, which the lstat check catches.
                ASSERT_EQ(stat(real.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0600u) << "after write " << i;
                ASSERT_EQ(lstat(path.c_str(), &st), 0);
                EXPECT_EQ(S_ISLNK(st.st_mode), c.linked) << "after write " << i;
                Json s;
                // Reading by the real name shows that the change went through the link to its
                // target.
                ASSERT_TRUE(kv::device::DeviceStore(real).Read(s, nullptr));
                EXPECT_EQ(s["passcode"], 1234 + i);
            }
        }
    }
}

// A process keeps the last state it wrote; whatever another writer puts in
// the file in between, even text of the same length, is what the next
// change starts from.
TEST(DeviceStore, ChangesFromAnotherWriterAreSeen) {
    kv::test::TempDir dir;
    const std::string path = dir.file("state.json");
    kv::device::DeviceStore store(path);
    // Each call adds one to whatever the store reads, so the result shows which state the change
    // started from.
    auto bump = [&] {
        std::string error;
        EXPECT_TRUE(store.Modify(
            [](Json& st) {
                st["online"] = st["online"].get<int>() + 1;
                return true;
            },
            &error))
            << error;
    };
    bump();
    bump();
    Json s;
    ASSERT_TRUE(store.Read(s, nullptr));
    // The default device has online 1, and two bumps make 3.
    EXPECT_EQ(s["online"], 3);
    // Another writer: the same file, in place, the same length.
    std::string text = kv::test::read_text(path);
    const size_t at = text.find("\"online\": 3");
    ASSERT_NE(at, std::string::npos);
    // The text up to the digit, "online" with its quotes, a colon and a space, is ten characters
    // long, so at + 10 is the 3.
    text[at + 10] = '7';
    kv::test::write_text(path, text);
    // Starting from the remembered 3 would give 4; the file's 7 gives 8. The length did not
    // change, so a look at the size alone would miss it.
    bump();
    ASSERT_TRUE(store.Read(s, nullptr));
    EXPECT_EQ(s["online"], 8);
    // And one that replaces the file.
    s["online"] = 20;
    ASSERT_TRUE(kv::device::DeviceStore(path).Write(s, nullptr));
    EXPECT_EQ(s["online"], 20);
    // Again a remembered state would show: 8 would lead to 9, the replaced file leads to 21.
    bump();
    ASSERT_TRUE(store.Read(s, nullptr));
    EXPECT_EQ(s["online"], 21);
}

} // namespace
