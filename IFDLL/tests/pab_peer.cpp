// Backup files checked by an independent Python decoder (pycryptodome's
// Blowfish, its own packet parser), and a plain file made by it restored.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ctime>
#include <memory>
#include <string>

#include "IFDLL/pab_util.h"
#include "IFDLL/tests/book_fixture.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace yarnstok;
using namespace yarnstok_test;

// DoBackup turns this moment into the local-time stamp 202612151044, which the decoder gets as its
// last argument, so the test pins TZ to UTC first.
constexpr std::time_t kNow = 1797331440;  // 2026-12-15 10:44 UTC
const char* kPython = "/usr/bin/python3"; // the system one, with the Debian packages

// The records of each device list, end to end, for the decoder to compare.
void DumpRecords(const CAbifData& data, const std::string& stem) {
    // Copies each record's raw memory, sizeof bytes apiece in list order, into one file named
    // stem, kind and .bin. An empty list still writes a file of no bytes.
    auto dump = [&](const char* kind, const auto& list) {
        std::vector<uint8_t> bytes;
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const uint8_t* r = reinterpret_cast<const uint8_t*>(&list.GetAt(i));
            bytes.insert(bytes.end(), r, r + sizeof(list.GetAt(i)));
        }
        kv::test::write_bytes(stem + "." + kind + ".bin", bytes);
    };
    dump("EMail", data.List<CAbifEMailData>());
    dump("EMailGroup", data.List<CAbifEMailGroupData>());
    dump("ServerAddress", data.List<CAbifServerAddressData>());
    dump("Fax", data.List<CAbifFaxData>());
    dump("FaxGroup", data.List<CAbifFaxGroupData>());
    dump("EMailSubject", data.List<CAbifEMailSubjectData>());
    dump("EMailBody", data.List<CAbifEMailBodyData>());
}

TEST(PabPeer, PythonDecodesOurBackupsAndWeRestoreItsPlainFile) {
    if (!kv::test::run_tool({kPython, "-c", "from Cryptodome.Cipher import Blowfish"}).ok())
        GTEST_SKIP() << "pycryptodome (python3-pycryptodome) not installed";
    kv::test::TempDir dir;
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", dir.path());
    auto tz = std::make_unique<kv::test::ScopedEnv>();
    tz->set("TZ", "UTC");
    // The C library keeps the zone it has read, so a change of TZ counts only after this call.
    tzset();

    CAbifData empty, one, full;
    CAbifEMailData e = {};
    SetField(&e, fields::email::number, 1);
    SetField(&e, fields::email::name, u"Ann Ärger");
    SetField(&e, fields::email::address, u"ann@example.org");
    one.EMail().Add(1, &e);
    one.Validate();
    FillDeviceBook(full, true);
    ASSERT_EQ(CPabUtil::DoBackup(dir.file("empty.kvb"), empty, kNow), ABIF_OK);
    ASSERT_EQ(CPabUtil::DoBackup(dir.file("one_email.kvb"), one, kNow), ABIF_OK);
    ASSERT_EQ(CPabUtil::DoBackup(dir.file("full.kvb"), full, kNow), ABIF_OK);
    // The stems match the backup names, so one_email.EMail.bin lies beside one_email.kvb for the
    // decoder. The empty book gets no dump.
    DumpRecords(one, dir.file("one_email"));
    DumpRecords(full, dir.file("full"));

    kv::test::ToolOptions o;
    o.env = {{"PYTHONDONTWRITEBYTECODE", "1"}};
    const auto r = kv::test::run_tool(
        {kPython, std::string(KV_SOURCE_DIR) + "/IFDLL/tests/exports/python/kvb_decode.py",
         dir.path(), "202612151044"},
        o);
    // A failed comparison in the script shows up here, with its output as the message.
    ASSERT_TRUE(r.ok()) << r.out << r.err;
    EXPECT_NE(r.out.find("ok"), std::string::npos);

    CAbifData back;
    // Nothing above writes python_plain.kvb. The script has to leave it in the directory, built
    // from the full book, or the restore fails.
    ASSERT_EQ(CPabUtil::DoRestore(dir.file("python_plain.kvb"), back), ABIF_OK);
    EXPECT_TRUE(back.IsEqual(full, CPabUtil::kBackupKinds));
    // The override must go before tzset, or the library would read UTC again and keep it for later
    // tests.
    tz.reset();
    tzset();
}

} // namespace
