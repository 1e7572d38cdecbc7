/*
 * Drives the source manager library from outside, through the symbol DSM_Entry alone, as an
 * application would. The fixture opens the library for each test and sends its triplets through
 * Call with the same application identity; Condition asks why the last call failed. The tests
 * follow the order the protocol asks for: open the manager with a window, list or open sources,
 * close the sources, close the manager. They also break that order and expect TWCC_SEQERROR.
 */
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/twain/twain.h"
#include "platform/twain/twain_config.h"
#include "platform/twain/twain_window.h"

#include "platform/registry/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr const char* kSaneProduct = "ZT Pelvorant M5570 QD Scanner";

// The source manager loaded the way an application loads it.
class SourceManager : public ::testing::Test {
protected:
    void SetUp() override {
        // RTLD_NOW makes an unresolved symbol fail here with dlerror's text, not later in the
        // middle of a test.
        lib_ = ::dlopen(kv::twain::SourceManagerPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(lib_, nullptr) << ::dlerror();
        entry_ = reinterpret_cast<DSMENTRYPROC>(::dlsym(lib_, "DSM_Entry"));
        ASSERT_NE(entry_, nullptr);
    }
    // TearDown runs even when an assertion in SetUp failed, so the library may never have been
    // loaded.
    void TearDown() override {
        if (lib_ != nullptr)
            ::dlclose(lib_);
    }
    // A null dest addresses the manager itself; a source's identity addresses that source through
    // the manager. data points to whatever structure the triplet takes.
    TW_UINT16 Call(pTW_IDENTITY dest, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, void* data) {
        return entry_(&app_, dest, dg, dat, msg, data);
    }
    // The return code of the status call is dropped: st starts zeroed, so a call that fills in
    // nothing reads as TWCC_SUCCESS.
    TW_UINT16 Condition(pTW_IDENTITY dest = nullptr) {
        TW_STATUS st{};
        Call(dest, DG_CONTROL, DAT_STATUS, MSG_GET, &st);
        return st.ConditionCode;
    }
    // Walks the list until the return code is anything but TWRC_SUCCESS, so a failure also ends
    // it: a manager that is not open gives an empty vector, not an error. Open the manager first.
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        TW_IDENTITY id{};
        for (TW_UINT16 rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id);
             rc == TWRC_SUCCESS; rc = Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id))
            names.emplace_back(id.ProductName);
        return names;
    }

    void* lib_ = nullptr;
    DSMENTRYPROC entry_ = nullptr;
    TW_IDENTITY app_{};
    kv::twain::QueueWindow window_;
};

// Nothing has been opened yet, so listing and closing must fail too. The condition read at the end
// is that of the last failure, MSG_CLOSEDSM.
TEST_F(SourceManager, ParentMustBeOpenedWithAWindowFirst) {
    TW_IDENTITY id{};
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &id), TWRC_FAILURE);
    // DAT_PARENT takes the address of a window pointer, so this passes a valid address that holds
    // no window.
    kv::twain::Window* none = nullptr;
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &none), TWRC_FAILURE);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &none), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

TEST_F(SourceManager, ListsThePluginsAndOpensOneByName) {
    // The entry point takes untyped data, so the conversion to the Window base has to happen here,
    // before &w is passed.
    kv::twain::Window* w = &window_;
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w), TWRC_SUCCESS);
    EXPECT_NE(app_.Id, 0u);
    std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Kelo Vekar Scripted Source"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), kSaneProduct), names.end());
    // Names has walked to the end; asking once more must still report the end.
    TW_IDENTITY id{};
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &id), TWRC_ENDOFLIST);

    TW_IDENTITY def{};
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_SUCCESS);
    TW_IDENTITY chosen{};
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_USERSELECT, &chosen), TWRC_SUCCESS);
    EXPECT_EQ(chosen.Id, def.Id);

    // An identity that names only the product opens that product.
    TW_IDENTITY wanted{};
    // Written in lower case, yet it must match. MSG_OPENDS then writes the product's own spelling
    // and an Id into wanted, which the later calls use as their destination.
    std::strcpy(wanted.ProductName, "kelo vekar scripted source");
    TW_STATUS st{};
    EXPECT_EQ(Call(&wanted, DG_CONTROL, DAT_STATUS, MSG_GET, &st), TWRC_FAILURE)
        << "a source that is not open is no destination";
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_SUCCESS);
    EXPECT_STREQ(wanted.ProductName, "Kelo Vekar Scripted Source");
    EXPECT_NE(wanted.Id, 0u);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    // Other triplets reach the open source.
    EXPECT_EQ(Call(&wanted, DG_CONTROL, DAT_STATUS, MSG_GET, &st), TWRC_SUCCESS);

    w = &window_;
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_FAILURE)
        << "sources close first";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &wanted), TWRC_SUCCESS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_SUCCESS);
}

// A source closes with TWRC_CHECKSTATUS when its device did not come
// through to the end: closed all the same, its reason the manager's status.
// One that fails its close stays open, and so does the manager.
TEST_F(SourceManager, ASourceClosedWithCheckStatusIsClosedAndTellsWhy) {
    struct Case {
        const char* script;
        TW_UINT16 rc;
        TW_UINT16 cc;
        bool closed;
    } const cases[] = {
        {"close OPERATIONERROR", TWRC_CHECKSTATUS, TWCC_OPERATIONERROR, true},
        {"on CONTROL IDENTITY CLOSEDS #1 rc=FAILURE cc=BUMMER", TWRC_FAILURE, TWCC_BUMMER, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        kv::test::TempDir dir("kvdsm");
        kv::test::ScopedEnv env;
        const std::string script = dir.file("script.txt");
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the script before a source reads it.
        std::ofstream(script) << c.script << "\n";
        env.set("KV_TWAIN_SCRIPT", script);
        kv::twain::Window* w = &window_;
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w), TWRC_SUCCESS);
        TW_IDENTITY wanted{};
        std::strcpy(wanted.ProductName, "Kelo Vekar Scripted Source");
        ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_SUCCESS);
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &wanted), c.rc);
        // The status is asked of the manager, not of the source, as in the first case the source
        // is already closed.
        EXPECT_EQ(Condition(), c.cc);
        if (!c.closed) {
            EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_FAILURE);
            EXPECT_EQ(Condition(), TWCC_SEQERROR);
            // The script fails close #1 alone, so the second attempt goes through and the manager
            // can close: FAILURE from the source, SEQERROR from the manager, then SUCCESS.
            ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, &wanted), TWRC_SUCCESS);
        }
        EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_SUCCESS);
    }
}

TEST_F(SourceManager, UnknownProductIsNoSource) {
    kv::twain::Window* w = &window_;
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w), TWRC_SUCCESS);
    TW_IDENTITY wanted{};
    std::strcpy(wanted.ProductName, "No Such Scanner");
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &wanted), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_SUCCESS);
}

// The key store names the source folder and the SANE source's product name.
TEST_F(SourceManager, KeyStoreChoosesTheFolderAndTheProductName) {
    kv::test::TempDir store("kvdsm");
    kv::test::TempDir empty("kvdsm");
    kv::test::ScopedEnv env;
    // Points the key store at the temporary directory before any key is made, so the keys below
    // land there.
    env.set("KV_REGISTRY_DIR", store.path());
    kv::registry::Key key;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "Software\\Kelo Vekar\\TWAIN\\SANE Source", key),
              kv::registry::kSuccess);
    ASSERT_EQ(key.set("Product name", kv::registry::Value::string("Other Scanner")),
              kv::registry::kSuccess);
    // The test source's script, named by the key store.
    const std::string script = store.file("script.txt");
    std::ofstream(script) << "product Keyed Script Source\n";
    kv::registry::Key scripted;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "Software\\Kelo Vekar\\TWAIN\\Scripted Source", scripted),
              kv::registry::kSuccess);
    ASSERT_EQ(scripted.set("Script", kv::registry::Value::string(script)), kv::registry::kSuccess);
    // With the variable unset, the script's path has to come from the key store.
    env.unset("KV_TWAIN_SCRIPT");

    kv::twain::Window* w = &window_;
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w), TWRC_SUCCESS);
    std::vector<std::string> names = Names();
    EXPECT_NE(std::find(names.begin(), names.end(), "Other Scanner"), names.end());
    EXPECT_EQ(std::find(names.begin(), names.end(), kSaneProduct), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Keyed Script Source"), names.end());
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_SUCCESS);

    kv::registry::Key twain;
    ASSERT_EQ(kv::registry::create_key(kv::registry::Hive::local_machine,
                                       "Software\\Kelo Vekar\\TWAIN", twain),
              kv::registry::kSuccess);
    // Set while the manager is closed; the next MSG_OPENDSM has to read the folder afresh, or the
    // list would still show the sources found before.
    ASSERT_EQ(twain.set("SourceFolder", kv::registry::Value::string(empty.path())),
              kv::registry::kSuccess);
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_OPENDSM, &w), TWRC_SUCCESS);
    EXPECT_TRUE(Names().empty());
    TW_IDENTITY def{};
    EXPECT_EQ(Call(nullptr, DG_CONTROL, DAT_IDENTITY, MSG_GETDEFAULT, &def), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_NODS);
    ASSERT_EQ(Call(nullptr, DG_CONTROL, DAT_PARENT, MSG_CLOSEDSM, &w), TWRC_SUCCESS);
}

} // namespace
