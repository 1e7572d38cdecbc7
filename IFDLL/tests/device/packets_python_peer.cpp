// The packets the library sends, read back by a decoder written in Python
// from the device's tables (python/decode_packets.py).
#include <gtest/gtest.h>
#include <unistd.h>

#include "IFDLL/dev_ctrl.h"
#include "kv_device_mask.h"
#include "tests/support/device/device_fixture.h"
#include "tests/support/run_tool.h"

namespace {

using namespace yarnstok;
using kv::test::DeviceFixture;
namespace f = yarnstok::fields;

constexpr char16_t kDevice[] = u"ZT Pelvorant M5570 QD Scanner";
const char* kPython = "/usr/bin/python3";

class Packets : public DeviceFixture {};

TEST_F(Packets, PythonDecoderReadsWhatTheDeviceGot) {
    // A machine without the interpreter skips the test instead of failing it.
    if (access(kPython, X_OK) != 0)
        GTEST_SKIP() << kPython << " (python3) not installed";
    Seed({{"capacities",
           {{"email", 3}, {"email_group", 2}, {"server", 4}, {"fax", 5}, {"fax_group", 2}}},
          {"lock", "panel"},
          {"passcode", 1234}});
    CAbifData book;
    // In UTF-8 these take 32, 60 and 1 bytes: a name at the 32-byte limit, one past it and a short
    // one.
    const std::u16string names[3] = {std::u16string(32, u'x'), std::u16string(20, u'\u6F22'), u"c"};
    for (uint16_t n = 1; n <= 3; ++n) {
        CAbifEMailData e = {};
        SetField(&e, f::email::number, n);
        SetField(&e, f::email::name, names[n - 1]);
        SetField(&e, f::email::address, u"a@example.org");
        book.EMail().Add(1, &e);
    }
    CAbifEMailGroupData g = {};
    SetField(&g, f::email_group::number, 1);
    SetMembers(&g, f::email_group::members, {1, 2});
    book.EMailGroup().Add(1, &g);
    for (uint16_t n : {2, 4}) {
        CAbifFaxData x = {};
        SetField(&x, f::fax::number, n);
        SetField(&x, f::fax::fax, u"0123");
        book.Fax().Add(1, &x);
    }
    CAbifFaxGroupData h = {};
    SetField(&h, f::fax_group::number, 2);
    SetMembers(&h, f::fax_group::members, {2, 4, 5}); // more members than entries
    book.FaxGroup().Add(1, &h);

    {
        // The inner braces destroy dev before the decoder opens the state file.
        CDevCtrl dev;
        ASSERT_EQ(dev.Initialize(kDevice), ABIF_OK);
        ASSERT_EQ(dev.Lock(), ABIF_OK);
        uint16_t lock = 0;
        ASSERT_EQ(dev.CheckPasswordLock(true, lock), ABIF_OK);
        ASSERT_EQ(lock, PAB_LOCK_PANEL);
        // The passcode and the lock kind that CheckPasswordLock reported go together into each
        // read, delete and write below.
        ASSERT_EQ(dev.CheckPassword(1234, lock), ABIF_OK);
        PabSpec spec;
        ASSERT_EQ(dev.ReadSpec(1234, lock, spec), ABIF_OK);
        ASSERT_EQ(dev.DeleteEMail(book, spec, 1234, lock), ABIF_OK);
        ASSERT_EQ(dev.WriteEMail(book, 1234, lock), ABIF_OK);
        ASSERT_EQ(dev.DeleteFax(book, spec, 1234, lock), ABIF_OK);
        ASSERT_EQ(dev.WriteFax(book, 1234, lock), ABIF_OK);
        // The book has no servers, so the delete keeps no entry and the write has none to send;
        // both must still return ABIF_OK.
        ASSERT_EQ(dev.DeleteServerAddress(book, spec, 1234, lock), ABIF_OK);
        ASSERT_EQ(dev.WriteServerAddress(book, 1234, lock), ABIF_OK);
    }
    // The decoder works from the emulator's state file and the mask text, sharing no code with the
    // library, so a mistake made alike in its writing and reading would still show.
    const auto r = kv::test::run_tool(
        {kPython, std::string(KV_SOURCE_DIR) + "/IFDLL/tests/device/python/decode_packets.py",
         state_path(), kv::device::kXspMaskText});
    EXPECT_TRUE(r.ok()) << r.out << r.err;
    // The word is needed besides the exit status: a script that ended early without its verdict
    // would pass the first check alone.
    EXPECT_NE(r.out.find("ok"), std::string::npos) << r.out;
}

} // namespace
