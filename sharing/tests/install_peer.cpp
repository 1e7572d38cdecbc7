// `cmake --install` lays out the server and registers it (here into a key
// store of the test's own); kv-regsvr -u takes the registration away again.
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/paths/install_paths.h"
#include "platform/registry/registry.h"
#include "tests/support/build_tree_install.h"
#include "tests/support/files.h"
#include "tests/support/private_namespace.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
namespace reg = kv::registry;

TEST(Install, LaysOutTheServerAndRegistersIt) {
    REQUIRE_TOOLS("cmake");
    kv::test::TempDir prefix("kvprefix"), store("kvreg");
    // Handed to the installs and to kv-regsvr alike, so what the install registers and what -u
    // removes are in the same store.
    kv::test::ToolOptions options;
    options.env = {{"KV_REGISTRY_DIR", store.path()}};
    for (const char* component : {"com", "brantholm"}) {
        auto r = kv::test::install_build_tree(KV_BINARY_DIR, prefix.path(), options,
                                              {"--component", component});
        ASSERT_TRUE(r.ok()) << r.out << r.err;
        // A zero exit is not taken as proof of registration; the error output is searched for the
        // complaint as well.
        EXPECT_EQ(r.err.find("could not register"), std::string::npos) << r.err;
    }
    const std::string module = prefix.file("lib/kelovekar/libbrantholm.so");
    EXPECT_TRUE(fs::exists(module));
    EXPECT_TRUE(fs::exists(prefix.file("lib/kelovekar/kv-com-surrogate")));
    EXPECT_TRUE(fs::exists(prefix.file("bin/kv-regsvr")));
    const std::string policy =
        kv::test::read_text(prefix.file("share/polkit-1/actions/org.kelovekar.brantholm.policy"));
    EXPECT_NE(policy.find("<message>Brindlecote</message>"), std::string::npos) << policy;
    EXPECT_NE(policy.find("<allow_active>auth_admin</allow_active>"), std::string::npos);

    // The options above are for tools run as children. The registry calls below run in this
    // process and need the same folder in its own environment.
    kv::test::ScopedEnv env;
    env.set("KV_REGISTRY_DIR", store.path());
    reg::Key key;
    ASSERT_EQ(reg::open_key(reg::Hive::local_machine,
                            "Software\\Classes\\CLSID\\{59B3414D-EC3A-43B4-B0AB-E4573950D254}"
                            "\\InprocServer32",
                            key),
              0);
    // The empty name asks for the key's default value. It must be the path under the prefix, where
    // the module now lies, not the one in the build tree.
    EXPECT_EQ(key.query_string(""), module);

    auto u = kv::test::run_tool({prefix.file("bin/kv-regsvr"), "-u", module}, options);
    EXPECT_TRUE(u.ok()) << u.err;
    std::vector<std::string> left;
    ASSERT_EQ(reg::open_key(reg::Hive::local_machine, "Software\\Classes", key), 0);
    key.subkey_names(left);
    // Only the two shared parent keys may outlive -u; a ProgID, TypeLib or Interface key left
    // behind would show up as an extra name.
    EXPECT_EQ(left, (std::vector<std::string>{"AppID", "CLSID"}));
    auto bad =
        kv::test::run_tool({prefix.file("bin/kv-regsvr"), prefix.file("missing.so")}, options);
    EXPECT_EQ(bad.exit_code, 1);
}

// An install under another prefix (another program's test, a scratch tree)
// leaves the machine's store alone: its surrogate is not where elevation
// looks for one.
TEST(Install, UnderAnotherPrefixTheMachinesStoreStaysAlone) {
    REQUIRE_TOOLS("cmake");
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root for a private copy of /etc";
    kv::test::TempDir temp("kvprefix");
    const std::string machine = kv::paths::machine_config_folder() + "/machine.reg";
    // The body hands back its verdict as text, empty for success, and the one assertion is made
    // outside the namespace.
    const std::string answer = kv::test::run_in_private_namespace([&]() -> std::string {
        fs::create_directories(temp.file("etc"));
        // Both mounts come before the install, so anything it writes to the machine's
        // configuration lands in the private copies.
        if (std::string e = kv::test::bind_copy_of_etc(temp.file("etc")); !e.empty())
            return e;
        if (std::string e = kv::test::private_empty_folder(kv::paths::machine_config_folder());
            !e.empty())
            return e;
        kv::test::ToolOptions options;
        // With KV_REGISTRY_DIR inherited, the install would have a store of its own and the check
        // of the machine's would prove nothing; DESTDIR would make cmake put another folder in
        // front of the prefix.
        options.unset_env = {"KV_REGISTRY_DIR", "DESTDIR"};
        std::string out;
        for (const char* component : {"com", "brantholm"}) {
            auto r = kv::test::install_build_tree(KV_BINARY_DIR, temp.file("prefix"), options,
                                                  {"--component", component});
            if (!r.ok())
                return r.out + r.err;
            out += r.out;
        }
        if (fs::exists(machine))
            return "registered into the machine's store:\n" + kv::test::read_text(machine);
        // An absent file alone could also mean that registration was never reached, so the install
        // must have said that it left it out. The two components' outputs are searched together.
        if (out.find("Not registering libbrantholm.so") == std::string::npos)
            return "no word of it:\n" + out;
        return "";
    });
    EXPECT_EQ(answer, "");
}

} // namespace
