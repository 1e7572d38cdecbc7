// The share-data file read by an independent reader: Python with
// pycryptodome's Blowfish.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "AddressBook/share/tests/share_test_support.h"
#include "tests/support/run_tool.h"

namespace {

using namespace share_test;

const char* kPython = "/usr/bin/python3";

class ShareDataPeer : public SharesFixture {};

// The expected values come from the list in memory and not from the program's own reader. A
// mistake that writer and reader share, which a round trip would hide, shows up here.
TEST_F(ShareDataPeer, PythonReadsEveryRecord) {
    ASSERT_EQ(access(kPython, X_OK), 0) << "python3 (scripts/setup.sh installs it)";
    shares_.m_nScanUser = 1;
    shares_.m_strScanUser = u"ZT_ab12CD34";
    // One character outside ASCII, to prove the conversion: U+00E4 must arrive as the UTF-8 bytes
    // C3 A4.
    shares_.m_strScanPassword = u"p\u00E4ss";
    CAdrArray<CAdrShareData> list;
    // The flags differ from record to record: 1 has both, 17 is not shared, 32 is not shared
    // automatically. Swapped flags would be noticed. The names follow from id % 26: "SCAN_BB$",
    // "SCAN_RR$" and "SCAN_GG$".
    for (uint16_t id : {1, 17, 32}) {
        CAdrShareData s = Share(id, u"SCAN_" + std::u16string(2, char16_t(u'A' + id % 26)) + u"$",
                                id != 17, id != 32);
        list.Add(std::make_unique<CAdrShareData>(s));
    }
    history_.SetShareList(list);
    ASSERT_TRUE(shares_.WriteShareData());

    kv::test::ToolOptions o;
    // Keeps modules from the caller's own Python path out of the run.
    o.unset_env = {"PYTHONPATH"};
    const kv::test::ToolResult r = kv::test::run_tool(
        {kPython, std::string(KV_SOURCE_DIR) + "/AddressBook/share/tests/python/read_share_data.py",
         DataPath(), "Rimbolt"},
        o);
    ASSERT_TRUE(r.ok()) << r.err;
    const nlohmann::json got = nlohmann::json::parse(r.out);
    EXPECT_EQ(got["version"], "Ver1.0.0");
    EXPECT_EQ(got["scan_user_flag"], 1);
    EXPECT_EQ(got["scan_user"], "ZT_ab12CD34");
    EXPECT_EQ(got["scan_password"], "p\xC3\xA4ss");
    // Stops the test on a wrong count, before the loop indexes the records.
    ASSERT_EQ(got["shares"].size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const CAdrShareData& want = *list[i];
        const nlohmann::json& s = got["shares"][i];
        EXPECT_EQ(s["server"], want.m_nServerId);
        EXPECT_EQ(s["shared"], want.m_bShared);
        EXPECT_EQ(s["auto"], want.m_bAutoShare);
        EXPECT_EQ(s["computer"], Utf16ToUtf8(want.m_strComputerName));
        EXPECT_EQ(s["path"], Utf16ToUtf8(want.m_strPath));
        EXPECT_EQ(s["share"], Utf16ToUtf8(want.m_strShareName));
        EXPECT_EQ(s["folder"], Utf16ToUtf8(want.m_strLocalFolder));
        EXPECT_EQ(s["user"], Utf16ToUtf8(want.m_strUserName));
        EXPECT_EQ(s["password"], Utf16ToUtf8(want.m_strPassword));
    }
}

} // namespace
