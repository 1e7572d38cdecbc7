// Registration of the built library in a key store of the test's own, and the
// class created from that registration.
#include <locale.h>
#include <sys/mount.h>

#include <filesystem>

#include "platform/com/class_store.h"
#include "platform/registry/registry.h"
#include "sharing/include/easy_setting.h"
#include "sharing/tests/registration_support.h"
#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace brantholm::test {
namespace {

using namespace kv::com;
namespace reg = kv::registry;

constexpr char kClsid[] = "{59B3414D-EC3A-43B4-B0AB-E4573950D254}";
constexpr char kIid[] = "{81F58BB1-1979-4BF9-AA98-8E68543B0592}";
constexpr char kAppid[] = "{0B6D50F9-7559-472F-B36E-BA1B80623C26}";
constexpr char kLibid[] = "{ABA9E20D-A5A2-4D52-A09B-046FEFE5C584}";
// Stands for another program's registration, used as a CLSID and as an AppID; no key the tests
// expect from the library carries it.
constexpr char kForeignClass[] = "{11111111-2222-3333-4444-555555555555}";

// The key is relative to Software\Classes, and an empty value name means the key's default value.
// A missing key and a missing value both come back as nullopt.
std::optional<reg::Value> Query(const std::string& key, const std::string& value) {
    reg::Key k;
    if (reg::open_key(reg::Hive::local_machine, "Software\\Classes\\" + key, k) != 0)
        return std::nullopt;
    reg::Value v;
    if (k.query(value, v) != 0)
        return std::nullopt;
    return v;
}

// Unlike Query, this takes the whole path below the hive. A key that cannot be opened gives an
// empty list, the same as a key without subkeys.
std::vector<std::string> Subkeys(const std::string& key) {
    reg::Key k;
    std::vector<std::string> names;
    if (reg::open_key(reg::Hive::local_machine, key, k) == 0)
        k.subkey_names(names);
    return names;
}

class Registration : public ::testing::Test {
protected:
    void SetUp() override {
        // Set before the first registry call, so that the keys created below and everything the
        // module registers go to the test's own folder.
        env.set("KV_REGISTRY_DIR", store.path());
        module = LoadModule();
        ASSERT_TRUE(module.reg && module.unreg && module.can_unload && module.get_class)
            << ::dlerror();
        // A class and an AppID of someone else's, there before.
        reg::Key k;
        // These keys also bring the parents CLSID and AppID into being, which is why both are
        // expected to be there still after unregistering.
        ASSERT_EQ(reg::create_key(reg::Hive::local_machine,
                                  std::string("Software\\Classes\\CLSID\\") + kForeignClass, k),
                  0);
        ASSERT_EQ(k.set("", reg::Value::string("Other Class")), 0);
        ASSERT_EQ(reg::create_key(reg::Hive::local_machine,
                                  std::string("Software\\Classes\\AppID\\") + kForeignClass, k),
                  0);
    }

    kv::test::TempDir store{"kvreg"};
    kv::test::ScopedEnv env;
    // The fixture does not close the handle, so the library stays loaded from one test to the next
    // in the same process. A test has to release its objects, or a later can_unload would still
    // count them.
    ModuleEntries module;
};

TEST_F(Registration, WritesTheTablesKeysAndValues) {
    ASSERT_EQ(module.reg(), S_OK);
    const std::string clsid = std::string("CLSID\\") + kClsid;
    const std::string appid = std::string("AppID\\") + kAppid;
    // The same path LoadModule opens by default; the library is expected to write it as its own
    // location into LocalizedString and the InprocServer32 keys.
    const std::string self = BRANTHOLM_MODULE;
    // The key is relative to Software\Classes, an empty value means the default one, and text is
    // what must be stored there.
    struct Row {
        std::string key, value, text;
    } strings[] = {
        {appid, "", "Brantholm_Qen"},
        {appid, "DllSurrogate", ""},
        {"AppID\\Brantholm.DLL", "AppID", kAppid},
        {"Brantholm_Qen.EasySetting.1", "", "EasySetting Class"},
        {"Brantholm_Qen.EasySetting.1\\CLSID", "", kClsid},
        {"Brantholm_Qen.EasySetting", "", "EasySetting Class"},
        {"Brantholm_Qen.EasySetting\\CLSID", "", kClsid},
        {"Brantholm_Qen.EasySetting\\CurVer", "", "Brantholm_Qen.EasySetting.1"},
        {clsid, "", "EasySetting Class"},
        {clsid, "AppID", kAppid},
        {clsid, "LocalizedString", "@" + self + ",-100"},
        {clsid + "\\ProgID", "", "Brantholm_Qen.EasySetting.1"},
        {clsid + "\\VersionIndependentProgID", "", "Brantholm_Qen.EasySetting"},
        {clsid + "\\InprocServer32", "", self},
        {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
        {clsid + "\\TypeLib", "", kLibid},
        {"Brantholm.DLL", "AppID", kAppid},
        {std::string("TypeLib\\") + kLibid + "\\1.0", "", "Brantholm_Qen 1.0 タイプ ライブラリ"},
        {std::string("Interface\\") + kIid + "\\ProxyStubClsid32", "", kIid},
        {std::string("CLSID\\") + kIid + "\\InprocServer32", "", self},
    };
    for (const Row& r : strings) {
        auto v = Query(r.key, r.value);
        // Stops at the first missing value, since v is dereferenced next. A value of another type
        // reads as "(not text)" and fails the comparison instead.
        ASSERT_TRUE(v) << r.key << " " << r.value;
        EXPECT_EQ(v->as_string().value_or("(not text)"), r.text) << r.key << " " << r.value;
    }
    // Kept out of the table because it is a number, not text.
    auto enabled = Query(clsid + "\\Elevation", "Enabled");
    ASSERT_TRUE(enabled);
    EXPECT_EQ(enabled->as_dword(), 1u);
    // The table names four of these subkeys and Elevation is the fifth; the count also covers the
    // one without a row and catches an extra one.
    EXPECT_EQ(Subkeys("Software\\Classes\\" + clsid).size(), 6u); // ProgID ... Elevation
    // The dump itself, as other tools read it.
    const std::string dump = kv::test::read_text(store.file("machine.reg"));
    // The section line and the value are searched as one string, so "Enabled" must come directly
    // below its own key; the same value under some other key would not match.
    EXPECT_NE(dump.find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\" + std::string(kClsid) +
                        "\\Elevation]\n\"Enabled\"=dword:00000001"),
              std::string::npos)
        << dump;
    EXPECT_NE(dump.find("\"DllSurrogate\"=\"\""), std::string::npos) << dump;
}

TEST_F(Registration, UnregisteringLeavesOnlyWhatWasThereBefore) {
    ASSERT_EQ(module.reg(), S_OK);
    ASSERT_EQ(module.reg(), S_OK); // twice is once
    ASSERT_EQ(module.unreg(), S_OK);
    EXPECT_EQ(Subkeys("Software\\Classes"), (std::vector<std::string>{"AppID", "CLSID"}));
    // Registration writes two keys here, the class and the one named by kIid for the interface's
    // proxy; both must be gone.
    EXPECT_EQ(Subkeys("Software\\Classes\\CLSID"), std::vector<std::string>{kForeignClass});
    EXPECT_EQ(Subkeys("Software\\Classes\\AppID"), std::vector<std::string>{kForeignClass});
    // The foreign key must keep its contents too, not just its name.
    EXPECT_EQ(Query(std::string("CLSID\\") + kForeignClass, "")->as_string(), "Other Class");
}

TEST_F(Registration, TheClassComesFromItsRegistrationAndKeepsTheModuleWhileAlive) {
    ASSERT_EQ(module.reg(), S_OK);
    // Registering by itself must leave no object behind; this is the starting point for the counts
    // below.
    EXPECT_EQ(module.can_unload(), S_OK);
    ComPtr<IEasySetting> object;
    // The path in InprocServer32 is the one the fixture loaded, so both use one loaded copy of the
    // library and module.can_unload sees this object.
    ASSERT_EQ(CoCreateInstance(CLSID_EasySetting, nullptr, CLSCTX_INPROC_SERVER, IID_IEasySetting,
                               object.out()),
              S_OK);
    EXPECT_EQ(module.can_unload(), S_FALSE);
    // Through IDispatch as automation callers see it: a server that is not
    // this computer and no user: nothing to do.
    LPOLESTR name = const_cast<LPOLESTR>(u"clearkyoyu");
    DISPID id = 0;
    // The name is given in lower case on purpose: it must be found without regard to case.
    ASSERT_EQ(object->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
    EXPECT_EQ(id, DISPID_ClearKyoyu);
    Bstr server(u"elsewhere.invalid"), share(u"SCAN_AB12CD34$");
    VARIANT args[3];
    // DISPPARAMS holds the arguments last first, so args[2] is the server, args[1] the share and
    // args[0] the user, left empty.
    args[2].vt = VT_BSTR, args[2].bstrVal = server.get();
    args[1].vt = VT_BSTR, args[1].bstrVal = share.get();
    args[0].vt = VT_EMPTY;
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result;
    EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              S_OK);
    EXPECT_EQ(result.vt, VT_I2);
    EXPECT_EQ(result.iVal, 0);
    // The count alone is lowered, leaving share and user in the array; the call must be refused
    // for its number of arguments.
    params.cArgs = 2;
    EXPECT_EQ(object->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_BADPARAMCOUNT);
    // No member has the id 9, and that is reported ahead of the count, which is still 2.
    EXPECT_EQ(object->Invoke(9, IID_NULL, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    // Aggregated: only for IUnknown, and the outer's count is the object's.
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(module.get_class(CLSID_EasySetting, IID_IClassFactory, factory.out()), S_OK);
    void* inner = nullptr;
    // The existing object serves merely as some non-null outer; asking for an interface other than
    // IUnknown is what gets the call refused.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(object.get()), IID_IEasySetting,
                                      &inner),
              CLASS_E_NOAGGREGATION);
    object.reset();
    EXPECT_EQ(module.can_unload(), S_FALSE); // the factory
    factory.reset();
    EXPECT_EQ(module.can_unload(), S_OK);
}

TEST_F(Registration, AReadOnlyStoreFailsAndTheCallersLocaleComesBack) {
    kv::test::TempDir locales("kvlocale");
    // The locale is built here so that the test does not depend on which ones the machine has;
    // LOCPATH then leads newlocale to it.
    auto made = kv::test::run_tool(
        {"localedef", "-i", "de_DE", "-f", "UTF-8", locales.file("de_DE.UTF-8")});
    ASSERT_TRUE(made.exit_code == 0 || made.exit_code == 1) << made.err; // 1: warnings only
    env.set("LOCPATH", locales.path());
    const std::string answer = kv::test::run_in_private_namespace([&]() -> std::string {
        // Binding the folder onto itself makes it a mount of its own, which can then be made
        // read-only without touching the file system it lies on.
        if (std::string e = kv::test::bind_mount(store.path(), store.path()); !e.empty())
            return e;
        if (::mount(nullptr, store.path().c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY,
                    nullptr) != 0)
            return "remount read-only failed";
        // Made the thread's locale before the calls, so that a failure path that skips restoring
        // it shows up. At the end the thread goes back to the global locale first, because a
        // locale in use must not be freed.
        locale_t de = ::newlocale(LC_ALL_MASK, "de_DE.UTF-8", nullptr);
        if (!de)
            return "no de_DE.UTF-8";
        ::uselocale(de);
        // Gathered rather than returned at once, so that the unregistration is tried even when the
        // registration check fails.
        std::string problems;
        if (SUCCEEDED(module.reg()))
            problems += "registration into a read-only store succeeded\n";
        if (::uselocale(nullptr) != de)
            problems += "the caller's locale did not come back after registration\n";
        // The result does not matter here, only the locale afterwards.
        module.unreg();
        if (::uselocale(nullptr) != de)
            problems += "the caller's locale did not come back after unregistration\n";
        ::uselocale(LC_GLOBAL_LOCALE);
        ::freelocale(de);
        return problems;
    });
    EXPECT_EQ(answer, "");
}

} // namespace
} // namespace brantholm::test
