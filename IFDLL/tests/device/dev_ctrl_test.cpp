// CDevCtrl against the emulated device: results, the calls it makes and
// does not make, the library binding and the log.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>

#include "IFDLL/dev_ctrl.h"
#include "kv_device_mask.h"
#include "tests/support/child_test.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/run_tool.h"

namespace {

using namespace yarnstok;
using kv::test::DeviceFixture;
using kv::test::Json;

// Has to match the emulated device's name exactly: Initialize answers 0x80070037 for a name it
// does not know, as UnknownDeviceName shows.
constexpr char16_t kDevice[] = u"ZT Pelvorant M5570 QD Scanner";

class DevCtrl : public DeviceFixture {};

TEST_F(DevCtrl, DeviceResults) {
    struct Case {
        const char* name;
        Json fault;
        uint32_t result;
    };
    // A status from the device is packed into the result as 0x22, class, detail, status: class
    // 0x12, detail 0x34 and status 0x83 give 0x22123483, and with no class or detail the middle
    // bytes stay zero, 0x22000083. Status 0x81 is the exception and becomes the fixed
    // ABIF_ERR_PASSCODE. A fault given as "return" fails the call itself, and its code comes back
    // unchanged.
    const std::vector<Case> cases = {
        {"passcode refused", {{"code", 6}, {"kind", "spec"}, {"status", 0x81}}, ABIF_ERR_PASSCODE},
        {"book in use on the panel",
         {{"code", 6}, {"kind", "spec"}, {"status", 0x83}, {"class", 0x12}, {"detail", 0x34}},
         0x22123483},
        {"in use on the panel, no detail",
         {{"code", 6}, {"kind", "spec"}, {"status", 0x83}},
         0x22000083},
        {"sharing violation", {{"code", 6}, {"return", "0x80070020"}}, 0x80070020},
        {"busy", {{"code", 6}, {"return", "0x80210006"}}, 0x80210006},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the fault of the previous case, so that the result below can only come from this
        // one.
        Kvdevice({"inject", "--clear"});
        Inject(c.fault);
        // Declared inside the loop so that its destructor unlocks and disposes before the next
        // case connects.
        CDevCtrl dev;
        ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
        ASSERT_EQ(dev.Lock(), ABIF_OK);
        PabSpec spec;
        EXPECT_EQ(dev.ReadSpec(0, 0, spec), c.result);
    }
    Kvdevice({"inject", "--clear"});
    // Code 8 is the call behind Lock, so Initialize still succeeds and the error first appears at
    // Lock, which must not leave the connection marked as locked.
    Inject({{"code", 8}, {"return", "0x80070020"}});
    CDevCtrl dev;
    ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
    EXPECT_EQ(dev.Lock(), 0x80070020u);
    EXPECT_FALSE(dev.IsLocked());
}

TEST_F(DevCtrl, StatusOfAReadyDevice) {
    // The status is asked for without Initialize or Lock.
    CDevCtrl dev;
    EXPECT_EQ(dev.GetStatus(), 0x21000001u);
    Seed({{"online", 5}});
    // The device's online value is carried in the low bits on top of 0x21000000, so 5 gives
    // 0x21000005. A failing status call replaces the whole value with its own code, as the last
    // check shows.
    EXPECT_EQ(dev.GetStatus(), 0x21000005u);
    Inject({{"code", "status"}, {"return", "0x80210006"}});
    EXPECT_EQ(dev.GetStatus(), 0x80210006u);
}

TEST_F(DevCtrl, UninitialisedUnlockAndDisposeCallNothing) {
    {
        // The inner scope ends before the counts are taken, so they also cover what the destructor
        // does. Codes 9 and 2 are the unlock and dispose calls.
        CDevCtrl dev;
        EXPECT_EQ(dev.Unlock(), ABIF_OK);
        EXPECT_EQ(dev.Dispose(), ABIF_OK);
    }
    EXPECT_EQ(Calls("9"), 0u);
    EXPECT_EQ(Calls("2"), 0u);
}

TEST_F(DevCtrl, AfterAFailedLockCloseOnlyDisposes) {
    Inject({{"code", 8}, {"return", "0x80210006"}});
    {
        CDevCtrl dev;
        ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
        EXPECT_EQ(dev.Lock(), 0x80210006u);
    }
    // One attempt only: a refused lock is not tried again. No unlock may follow, since the lock
    // was never held, but the successful Initialize still has to be paired with exactly one
    // dispose.
    EXPECT_EQ(Calls("8"), 1u);
    EXPECT_EQ(Calls("9"), 0u);
    EXPECT_EQ(Calls("2"), 1u);
}

TEST_F(DevCtrl, DestroyedConnectionUnlocksAndDisposes) {
    {
        CDevCtrl dev;
        ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
        ASSERT_EQ(dev.Lock(), ABIF_OK);
        // The emulator's holder is an object while a connection has the device locked and null
        // once it is released.
        EXPECT_TRUE(State()["holder"].is_object());
    }
    const Json s = State();
    EXPECT_TRUE(s["holder"].is_null());
    EXPECT_EQ(Calls("9"), 1u);
    EXPECT_EQ(Calls("2"), 1u);
    // Nothing went wrong on the device's side.
    for (const Json& line : s["log"])
        ADD_FAILURE() << line.dump();
}

TEST_F(DevCtrl, UnknownDeviceName) {
    CDevCtrl dev;
    EXPECT_EQ(dev.Initialize(u"No such scanner"), 0x80070037u);
    EXPECT_FALSE(dev.IsInitialized());
}

TEST_F(DevCtrl, NoUsableLibraryGivesNoDeviceLibraryEverywhere) {
    const std::vector<std::string> libraries = {dir_.file("missing.so"), "libkvdevice.so",
                                                "lib/libkvdevice.so", KV_STI_STUB};
    for (const std::string& library : libraries) {
        SCOPED_TRACE(library);
        // Set before the connection is built, so that each pass meets the library setting under
        // test.
        SetLibrary(library);
        CDevCtrl dev;
        CAbifData book;
        // All the capacities are nonzero, so an empty specification cannot be what makes the reads
        // below return early.
        PabSpec spec{2, 2, 2, 2, 2, 1, 1};
        uint16_t lock = 0;
        const uint32_t no = ABIF_ERR_NO_DEVICE_LIBRARY;
        EXPECT_EQ(dev.Initialize(kDevice), no);
        EXPECT_EQ(dev.Lock(), no);
        EXPECT_EQ(dev.GetStatus(), no);
        EXPECT_EQ(dev.CheckPasswordLock(true, lock), no);
        EXPECT_EQ(dev.CheckPassword(1, 1), no);
        EXPECT_EQ(dev.ReadSpec(0, 0, spec), no);
        EXPECT_EQ(dev.ReadEMail(spec, book, 0, 0), no);
        EXPECT_EQ(dev.ReadFax(spec, book, 0, 0), no);
        EXPECT_EQ(dev.ReadServerAddress(spec, book, 0, 0), no);
        EXPECT_EQ(dev.ReadEMailSubject(spec, book, 0, 0), no);
        EXPECT_EQ(dev.ReadEMailBody(spec, book, 0, 0), no);
        EXPECT_EQ(dev.WriteEMail(book, 0, 0), no);
        EXPECT_EQ(dev.WriteFax(book, 0, 0), no);
        EXPECT_EQ(dev.WriteServerAddress(book, 0, 0), no);
        EXPECT_EQ(dev.WriteEMailSubject(book, 0, 0), no);
        EXPECT_EQ(dev.WriteEMailBody(book, 0, 0), no);
        EXPECT_EQ(dev.DeleteEMail(book, spec, 0, 0), no);
        EXPECT_EQ(dev.DeleteFax(book, spec, 0, 0), no);
        EXPECT_EQ(dev.DeleteServerAddress(book, spec, 0, 0), no);
        // With a usable library these two return ABIF_OK on a connection that was never
        // initialised; without one they report the missing library like the other methods.
        EXPECT_EQ(dev.Unlock(), no);
        EXPECT_EQ(dev.Dispose(), no);
    }
    EXPECT_EQ(Calls("1"), 0u);
}

// The passcode job's packets on a device with a scan/fax lock.
void PasscodeJob(uint16_t passcode, uint32_t* check) {
    // The order matters: the device is locked first, then the kind of lock is asked for, and that
    // kind goes along with the passcode in CheckPassword and ReadSpec. An ASSERT that fails here
    // leaves only this function, so the caller goes on with its check value unchanged.
    CDevCtrl dev;
    // Starts with a value the call has to overwrite, so a result that was never written is
    // noticed.
    uint16_t lock = 9;
    ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
    ASSERT_EQ(dev.Lock(), ABIF_OK);
    ASSERT_EQ(dev.CheckPasswordLock(false, lock), ABIF_OK);
    ASSERT_EQ(lock, PAB_LOCK_SCANFAX);
    *check = dev.CheckPassword(passcode, lock);
    PabSpec spec;
    if (*check == ABIF_OK) {
        EXPECT_EQ(dev.ReadSpec(passcode, lock, spec), ABIF_OK);
    }
}

TEST_F(DevCtrl, Passcodes) {
    Seed({{"lock", "scanfax"}, {"passcode", 4321}});
    uint32_t check = 0;
    PasscodeJob(4320, &check);
    EXPECT_EQ(check, ABIF_ERR_PASSCODE);
    PasscodeJob(4321, &check);
    EXPECT_EQ(check, ABIF_OK);
    // The connections of both jobs were local to PasscodeJob and are gone by now, so this one can
    // take the lock.
    CDevCtrl dev;
    uint16_t lock = 9;
    ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
    ASSERT_EQ(dev.Lock(), ABIF_OK);
    // The first argument picks the lock to ask about: true for the panel lock, false for the
    // scan/fax lock that PasscodeJob uses.
    ASSERT_EQ(dev.CheckPasswordLock(true, lock), ABIF_OK);
    EXPECT_EQ(lock, PAB_LOCK_NONE); // the panel lock has no password here
}

// Runs in a process of its own (the log reads its settings once).
TEST_F(DevCtrl, LogChild) {
    // In an ordinary run of the whole suite this test skips itself; it does its work only when
    // LogHoldsNoPasscode starts it as a child.
    if (!kv::test::running_as_child_test())
        GTEST_SKIP() << "run by LogHoldsNoPasscode";
    Seed({{"lock", "scanfax"}, {"passcode", 4321}});
    uint32_t check = 0;
    PasscodeJob(4321, &check);
    EXPECT_EQ(check, ABIF_OK);
}

TEST_F(DevCtrl, LogHoldsNoPasscode) {
    const std::string config = dir_.file("config"), state = dir_.file("state");
    ASSERT_EQ(kv::test::run_tool({"mkdir", "-p", config + "/kelovekar"}).exit_code, 0);
    // The settings must be on disk before the child starts. The stream is a temporary, so the file
    // is flushed and closed at the end of this statement.
    std::ofstream(config + "/kelovekar/libyarnstok.INI") << "[DumpLog]\nLevel=4\nTimeStamp=0\n";
    kv::test::ToolOptions o;
    o.env = {{"XDG_CONFIG_HOME", config}, {"XDG_STATE_HOME", state}};
    const kv::test::ChildTestRun r = kv::test::run_child_test("DevCtrl.LogChild", o);
    ASSERT_TRUE(r.passed) << r.output;
    std::ifstream in(state + "/kelovekar/libyarnstok.Log", std::ios::binary);
    ASSERT_TRUE(in) << "no log written";
    const std::string log((std::istreambuf_iterator<char>(in)), {});
    // These lines prove that the log was really written at this level and covers the passcode
    // steps; without them the searches for secrets below would also pass on an empty log.
    for (const char* line : {"[DEV] [INF]     Initialize: Start\n", "    Lock: End(0x0)\n",
                             "    CheckPassword: Start\n", "    CheckPassword: End(0x0)\n",
                             "    ReadSpec: End(0x0)\n", "    Dispose: End(0x0)\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    // Neither the passcode nor its word nor its scrambled bytes, in any form.
    const uint8_t scrambled[2] = {uint8_t(0x10 ^ kv::device::kXspMask[2]),
                                  uint8_t(0xE1 ^ kv::device::kXspMask[3])};
    char hex[8];
    // Two digits per byte keep leading zeros, so the text is four characters long and fits the
    // buffer with its terminator.
    snprintf(hex, sizeof hex, "%02x%02x", scrambled[0], scrambled[1]);
    // 4321 is 0x10E1, hence the word in both letter cases; the scrambled form is those two bytes,
    // 0x10 and 0xE1, each XORed with its mask byte.
    for (const std::string& secret : std::vector<std::string>{"4321", "10e1", "10E1", hex})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // The raw bytes are searched for with an explicit length of 2, because a zero byte among them
    // would otherwise end the string early.
    EXPECT_EQ(log.find(std::string(reinterpret_cast<const char*>(scrambled), 2)),
              std::string::npos);
}

} // namespace
