// The folders a first change makes: the user's stays private, the machine's
// can be read by every user (they read classes and program paths from it).
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/registry/registry.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unprivileged.h"

namespace kv::registry {
namespace {

TEST(HiveFolder, MachineFolderOpenUserFolderPrivate) {
    kv::test::TempDir temp("kv-hive-folder");
    ::chmod(temp.path().c_str(), 0711);
    kv::test::ScopedEnv env;
    struct Case {
        Hive hive;
        const char* folder;
        mode_t mode;
    } cases[] = {{Hive::local_machine, "machine/etc", 0755},
                 {Hive::current_user, "user/cfg", 0700}};
    for (const Case& c : cases) {
        const std::string dir = temp.file(c.folder);
        env.set("KV_REGISTRY_DIR", dir);
        Key key;
        ASSERT_EQ(create_key(c.hive, "Software\\Kelo Vekar", key), 0);
        ASSERT_EQ(key.set("Value", Value::string("text")), 0);
        struct stat st;
        ASSERT_EQ(::stat(dir.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, c.mode) << c.folder;
    }
    if (::geteuid() == 0) {
        // Someone else reads the machine's value.
        env.set("KV_REGISTRY_DIR", temp.file("machine/etc"));
        EXPECT_EQ(kv::test::run_unprivileged([] {
                      Key key;
                      if (open_key(Hive::local_machine, "Software\\Kelo Vekar", key) != 0)
                          return std::string("cannot open the machine's key");
                      return key.query_string("Value") == "text" ? std::string()
                                                                 : std::string("no value");
                  }),
                  "");
    }
}

} // namespace
} // namespace kv::registry
