/*
 * Runs a registrar script against a registry kept in a temporary directory and reads the result
 * back through the registry API, so the tests judge stored state and not only return codes. One
 * test takes a script through registering, registering again, unregistering and unregistering
 * again. The other feeds malformed scripts and expects an error with no key left behind.
 */
#include "platform/com/registrar.h"

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::com {
namespace {

namespace reg = kv::registry;

class RegistrarTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.set("KV_REGISTRY_DIR", store.path());
        r.add_replacement("MODULE", "/opt/x/libm.so");
        r.add_replacement("APPID", "{0B6D50F9-7559-472F-B36E-BA1B80623C26}");
    }
    // An empty name reads the key's default value. A missing key and a missing value both give
    // nullopt.
    std::optional<reg::Value> value(const std::string& key, const std::string& name) {
        reg::Key k;
        if (reg::open_key(reg::Hive::local_machine, "Software\\Classes\\" + key, k) != 0)
            return std::nullopt;
        reg::Value v;
        if (k.query(name, v) != 0)
            return std::nullopt;
        return v;
    }
    bool exists(const std::string& key) {
        reg::Key k;
        return reg::open_key(reg::Hive::local_machine, "Software\\Classes\\" + key, k) == 0;
    }
    // Members are destroyed in reverse order, so the environment object goes before the directory
    // its variable names.
    kv::test::TempDir store{"kvreg"};
    kv::test::ScopedEnv env;
    Registrar r;
};

// Doubled characters stand for one: 'It''s a class' is stored as It's a class, and '100%%' names
// the key 100%.
constexpr std::string_view kScript = R"(HKCR
{
	NoRemove CLSID
	{
		ForceRemove {59B3414D-EC3A-43B4-B0AB-E4573950D254} = s 'It''s a class'
		{
			val AppID = s '%APPID%'
			InprocServer32 = s '%MODULE%'
			{
				val ThreadingModel = s 'Apartment'
			}
			Elevation
			{
				val Enabled = d 1
				val Mask = d 0x1301BF
			}
			'100%%' = s ''
		}
	}
	Extra.Key = s 'x'
})";

TEST_F(RegistrarTest, RegistersRepeatsAndUnregisters) {
    reg::Key k;
    // Planted before registration, so its absence afterwards shows that the old key was deleted
    // and not merged into.
    ASSERT_EQ(reg::create_key(
                  reg::Hive::local_machine,
                  "Software\\Classes\\CLSID\\{59B3414D-EC3A-43B4-B0AB-E4573950D254}\\Stale", k),
              0);
    ASSERT_EQ(r.register_script(kScript), S_OK);
    const std::string c = "CLSID\\{59B3414D-EC3A-43B4-B0AB-E4573950D254}";
    EXPECT_FALSE(exists(c + "\\Stale")); // ForceRemove
    EXPECT_EQ(value(c, "")->as_string(), "It's a class");
    EXPECT_EQ(value(c, "AppID")->as_string(), "{0B6D50F9-7559-472F-B36E-BA1B80623C26}");
    EXPECT_EQ(value(c + "\\InprocServer32", "")->as_string(), "/opt/x/libm.so");
    EXPECT_EQ(value(c + "\\Elevation", "Enabled")->as_dword(), 1u);
    EXPECT_EQ(value(c + "\\Elevation", "Mask")->as_dword(), 0x1301BFu);
    EXPECT_TRUE(exists(c + "\\100%"));
    ASSERT_EQ(r.register_script(kScript), S_OK);
    // A key someone else put in a key of the script keeps that key.
    ASSERT_EQ(reg::create_key(reg::Hive::local_machine, "Software\\Classes\\Extra.Key\\Theirs", k),
              0);
    ASSERT_EQ(r.unregister_script(kScript), S_OK);
    EXPECT_FALSE(exists(c));
    EXPECT_TRUE(exists("CLSID"));
    EXPECT_TRUE(exists("Extra.Key\\Theirs"));
    EXPECT_FALSE(value("Extra.Key", ""));
    // Unregistering succeeds even when the keys are already gone.
    EXPECT_EQ(r.unregister_script(kScript), S_OK);
}

TEST_F(RegistrarTest, MalformedScriptsChangeNothing) {
    const char* bad[] = {
        "HKCR { Key = s 'unterminated }",
        "HKCR { Key = x 'bad type' }",
        "HKCR { Key = d 'notanumber' }",
        "HKCR { Key = d -1 }",
        "HKCR { Key { val = s 'x' } }",
        "HKCR { Key = s '%UNKNOWN%' }",
        "HKCR { Key ",
        "HKXX { Key }",
        "HKCR { val A = s 'x' }",
        "HKCR { 'A\\B' }",
    };
    for (const char* script : bad) {
        EXPECT_EQ(r.register_script(script), DISP_E_EXCEPTION) << script;
        // Writing while parsing would show here: in the script with the nameless val, Key comes
        // before the error.
        EXPECT_FALSE(exists("Key")) << script;
    }
}

} // namespace
} // namespace kv::com
