// The elevation moniker with the surrogate started directly (this test runs
// as root, as a root caller does): the module's proxy in this process, the
// object in the surrogate.
#include <unistd.h>

#include <filesystem>

#include "platform/com/class_store.h"
#include "platform/com/elevation.h"
#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"
#include "sharing/include/easy_setting.h"
#include "sharing/tests/registration_support.h"
#include "tests/support/private_namespace.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace brantholm::test {
namespace {

using namespace kv::com;
namespace reg = kv::registry;

// The class ID here must be the one in SetClassValue's key, or the cases would edit a different
// class from the one they activate.
constexpr char16_t kMoniker[] =
    u"Elevation:Administrator!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}";

class Surrogate : public ::testing::Test {
public:
    // The store's folder is set before the module registers, so the registration lands in the
    // test's own store. PKEXEC_UID is cleared because its presence would make the surrogate act
    // for another user, which the last test covers.
    void SetUp() override {
        if (::geteuid() != 0)
            GTEST_SKIP() << "a caller that is not root goes through pkexec (the e2e test)";
        env.set("KV_REGISTRY_DIR", store.path());
        env.set("KV_COM_SURROGATE", KV_COM_SURROGATE);
        env.unset("PKEXEC_UID");
        module = LoadModule();
        ASSERT_TRUE(module.reg);
        ASSERT_EQ(module.reg(), S_OK);
    }

    // Asks for a local server, so the object lives in the surrogate's process and the caller holds
    // a proxy.
    HRESULT Get(ComPtr<IEasySetting>& out, const char16_t* name = kMoniker) {
        BIND_OPTS3 options;
        options.dwClassContext = CLSCTX_LOCAL_SERVER;
        return CoGetObject(name, &options, IID_IEasySetting, out.out());
    }

    // `sub` is appended to the class key as it is, so it is either empty or begins with a
    // backslash. An empty `name` sets the key's default value. A failed ASSERT leaves only this
    // helper, not the test that called it.
    void SetClassValue(const std::string& sub, const std::string& name, const reg::Value& v) {
        reg::Key k;
        ASSERT_EQ(reg::create_key(
                      reg::Hive::local_machine,
                      "Software\\Classes\\CLSID\\{59B3414D-EC3A-43B4-B0AB-E4573950D254}" + sub, k),
                  0);
        ASSERT_EQ(k.set(name, v), 0);
    }

    // Members are destroyed in reverse order, so the store's folder outlives both the environment
    // that points to it and the module entries.
    kv::test::TempDir store{"kvreg"};
    kv::test::ScopedEnv env;
    ModuleEntries module;
};

TEST_F(Surrogate, CallsTravelToTheObjectAndBack) {
    ComPtr<IEasySetting> object;
    ASSERT_EQ(Get(object), S_OK);
    Bstr server(u"elsewhere.invalid"), share(u"SCAN_AB12CD34$"), bad(u"-x"), empty;
    // Starts at -1 so that the 0 expected below must have been written by the call and carried
    // back through the proxy.
    short code = -1;
    EXPECT_EQ(object->ClearKyoyu(server.get(), share.get(), empty.get(), &code), S_OK);
    EXPECT_EQ(code, 0);
    Bstr path(u"/nonexistent"), user(u"ZT_ab12CD34"), pw(u"secret");
    // The share name "-x" is refused: the call gives S_FALSE, a success code in COM, and the
    // reason comes back separately as 4 in `code`.
    EXPECT_EQ(object->SetKyoyu(path.get(), bad.get(), user.get(), pw.get(), empty.get(), &code),
              S_FALSE);
    EXPECT_EQ(code, 4);
    EXPECT_EQ(object->DeleteUser(bad.get()), S_FALSE);
    // The proxy answers IDispatch too.
    VARIANT args[3];
    // IDispatch takes its arguments last to first: args[2] is the server and args[1] the share.
    args[2].vt = VT_BSTR, args[2].bstrVal = server.get();
    args[1].vt = VT_BSTR, args[1].bstrVal = share.get();
    DISPPARAMS params{args, nullptr, 3, 0};
    VARIANT result;
    EXPECT_EQ(object->Invoke(DISPID_ClearKyoyu, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                             nullptr, nullptr),
              S_OK);
    // The short that ClearKyoyu hands back through its last pointer arrives here as the VT_I2
    // result, which is why only three arguments are passed.
    EXPECT_EQ(result.vt, VT_I2);
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, dispatch.out()), S_OK);
}

TEST_F(Surrogate, RefusesWhatIsNotRegisteredForIt) {
    struct Case {
        const char* what;
        // Edits the fresh registration before the activation; the cases that vary only the moniker
        // leave it alone.
        std::function<void(Surrogate&)> prepare;
        const char16_t* name;
        HRESULT hr;
    } cases[] = {
        {"another moniker", [](Surrogate&) {}, u"new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}",
         MK_E_SYNTAX},
        {"a malformed class", [](Surrogate&) {}, u"Elevation:Administrator!new:{59B3414D}",
         MK_E_SYNTAX},
        {"an unknown class", [](Surrogate&) {},
         u"Elevation:Administrator!new:{11111111-2222-3333-4444-555555555555}",
         REGDB_E_CLASSNOTREG},
        {"elevation off",
         [](Surrogate& s) { s.SetClassValue("\\Elevation", "Enabled", reg::Value::dword(0)); },
         kMoniker, CO_E_ELEVATION_DISABLED},
        {"no surrogate AppID",
         [](Surrogate& s) {
             // Points the class at an AppID other than the one it was registered with, so the
             // class itself is present but its surrogate is not found.
             s.SetClassValue("", "AppID",
                             reg::Value::string("{11111111-2222-3333-4444-555555555555}"));
         },
         kMoniker, REGDB_E_CLASSNOTREG},
        {"a relative server path",
         [](Surrogate& s) {
             // The default value of InprocServer32 names the library to load; a bare file name
             // would leave the choice to the loader's search path.
             s.SetClassValue("\\InprocServer32", "", reg::Value::string("libbrantholm.so"));
         },
         kMoniker, REGDB_E_CLASSNOTREG},
    };
    for (const Case& c : cases) {
        // Registers again before each case so that the previous edit does not decide the next
        // result. The AppID case, for example, follows the one that sets Enabled to 0 and must
        // fail for its own reason.
        ASSERT_EQ(module.reg(), S_OK);
        c.prepare(*this);
        ComPtr<IEasySetting> object;
        EXPECT_EQ(Get(object, c.name), c.hr) << c.what;
        EXPECT_FALSE(object) << c.what;
    }
}

// Acting for another user (PKEXEC_UID), the surrogate reads only the
// machine's own store and loads only modules root owns in folders nobody
// else may write (or in root's sticky folders). The folders are made below
// /etc in the namespace, so the test holds wherever TMPDIR points.
TEST_F(Surrogate, ForAnotherUserOnlyTheMachinesStoreAndRootsModules) {
    // The body reports by text: an early return means the setup failed, mismatches are gathered so
    // that one bad place does not hide the others, and an empty string means that all held.
    const std::string answer = kv::test::run_over_root_folders([&]() -> std::string {
        std::string problems;
        const std::string machine = kv::paths::machine_config_folder();
        if (std::string e = kv::test::private_empty_folder(machine); !e.empty())
            return e;
        // The first activation runs without a machine store; the folder is made again before
        // anything registers there.
        std::filesystem::remove(machine);
        kv::test::ScopedEnv env;
        // The process is still root; only this variable says that it acts for a different user.
        // KV_REGISTRY_DIR still points to the fixture's store, which the surrogate must now
        // ignore.
        env.set("PKEXEC_UID", "65534");
        ComPtr<IEasySetting> object;
        BIND_OPTS3 options;
        // The test's store has the class; the machine's store does not.
        if (HRESULT hr = CoGetObject(kMoniker, &options, IID_IEasySetting, object.out());
            hr != REGDB_E_CLASSNOTREG)
            problems += "the test's store was read: " + std::to_string(hr) + "\n";
        // The class in the machine's store, from a module in a folder anyone
        // may write to, then from root's folders.
        std::filesystem::create_directories(machine);
        kv::test::OpenTempDir open("kvsurrogate");
        // With 0777 anyone could swap the module, so it is refused. With 0755 only root can write.
        // With 01777 others may add files, but the sticky bit keeps them from renaming or deleting
        // root's copy.
        const struct {
            std::string dir;
            mode_t mode;
            HRESULT want;
        } places[] = {{open.path(), 0777, E_ACCESSDENIED},
                      {"/etc/kv-test-modules", 0755, S_OK},
                      {"/etc/kv-test-sticky", 01777, S_OK}};
        for (const auto& place : places) {
            std::filesystem::create_directories(place.dir);
            ::chmod(place.dir.c_str(), place.mode);
            const std::string copy = place.dir + "/libbrantholm.so";
            std::filesystem::copy_file(BRANTHOLM_MODULE, copy,
                                       std::filesystem::copy_options::overwrite_existing);
            ::chmod(copy.c_str(), 0644);
            // The variable is set only while registering, to direct the writes into the machine's
            // store. It is unset again before the activation, so the surrogate has to find that
            // store by itself.
            env.set("KV_REGISTRY_DIR", machine);
            // The copy is what gets loaded and registered, so that the class points into the
            // folder under test and not to the module in the build tree.
            ModuleEntries m = LoadModule(copy.c_str());
            if (!m.reg || FAILED(m.reg()))
                return "cannot register " + copy;
            env.unset("KV_REGISTRY_DIR");
            const HRESULT hr = CoGetObject(kMoniker, &options, IID_IEasySetting, object.out());
            if (hr != place.want)
                problems += copy + ": " + std::to_string(hr) + "\n";
            // Lets go of this place's object before the next activation writes to the same
            // pointer.
            object.reset();
        }
        return problems;
    });
    EXPECT_EQ(answer, "");
}

} // namespace
} // namespace brantholm::test
