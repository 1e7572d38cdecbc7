/*
 * Checks how an install's prefix is worked out from the folder a module lies in, and how paths are
 * compared and built with it. The first two tests run tables of made-up paths through functions
 * that get all they need as arguments. The last test asks about the running program itself, so it
 * holds only for a binary below KV_BUILD_TREE.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/paths/install_paths.h"
#include "platform/paths/paths.h"

namespace {

using kv::paths::InstallLayout;

// The prefix is what remains once the layout's bindir, its libdir, or a kelovekar folder below
// libdir is taken off the end: with libdir lib/x86_64-linux-gnu,
// /usr/lib/x86_64-linux-gnu/kelovekar/twain gives /usr. Whole path components must match, so mybin
// is not bin, and an unmatched folder yields the layout's own /configured.
TEST(InstallPaths, PrefixFromTheModulesFolder) {
    const InstallLayout plain{"/configured", "bin", "lib"};
    const InstallLayout multiarch{"/configured", "bin", "lib/x86_64-linux-gnu"};
    const InstallLayout absolute_libdir{"/configured", "bin", "/usr/lib64"};
    struct Case {
        const InstallLayout& layout;
        const char* folder;
        const char* prefix;
    } cases[] = {
        {plain, "/opt/kv/bin", "/opt/kv"},
        {plain, "/opt/kv/bin/", "/opt/kv"},
        {plain, "/opt/kv/lib", "/opt/kv"},
        {plain, "/opt/kv/lib/kelovekar", "/opt/kv"},
        {plain, "/opt/kv/lib/kelovekar/twain", "/opt/kv"},
        {plain, "/bin", "/"},
        {plain, "/lib/kelovekar/twain", "/"},
        // Folders that only look like parts of an install.
        {plain, "/opt/kv/sbin", "/configured"},
        {plain, "/opt/kv/mybin", "/configured"},
        {plain, "/opt/kv/lib/kelovekarx", "/configured"},
        {plain, "/opt/kv/lib/other", "/configured"},
        {plain, "/home/u/build/pushscan", "/configured"},
        {plain, "", "/configured"},
        {multiarch, "/usr/lib/x86_64-linux-gnu", "/usr"},
        {multiarch, "/usr/lib/x86_64-linux-gnu/kelovekar/twain", "/usr"},
        {multiarch, "/opt/kv/lib/kelovekar", "/configured"},
        {multiarch, "/usr/bin", "/usr"},
        // An absolute libdir cannot move with the prefix.
        {absolute_libdir, "/x/usr/lib64", "/configured"},
        {absolute_libdir, "/x/bin", "/x"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::paths::prefix_of_module_folder(c.folder, c.layout), c.prefix)
            << c.folder << " with libdir " << c.layout.libdir;
}

// Below means strictly inside, by whole components: /b/tree2/x shares the letters of /b/tree but
// not the folder, and a folder is not below itself. An empty or relative folder holds nothing.
TEST(InstallPaths, LiesBelow) {
    struct Case {
        const char* path;
        const char* folder;
        bool below;
    } cases[] = {
        {"/b/tree/x", "/b/tree", true},    {"/b/tree/x/y.so", "/b/tree/", true},
        {"/b/tree", "/b/tree", false},     {"/b/tree/", "/b/tree", false},
        {"/b/tree2/x", "/b/tree", false},  {"/b/tre", "/b/tree", false},
        {"/usr/bin/kestrowe", "/", true},  {"/x", "", false},
        {"relative/x", "relative", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kv::paths::lies_below(c.path, c.folder), c.below) << c.path << " in " << c.folder;
}

// This test program runs from the build tree: it keeps to the configured
// prefix and knows itself as built.
TEST(InstallPaths, ThisProgramRunsFromTheBuildTree) {
    EXPECT_TRUE(kv::paths::lies_below(kv::paths::program_path(), KV_BUILD_TREE));
    EXPECT_TRUE(kv::paths::in_build_tree());
    EXPECT_EQ(kv::paths::install_prefix(), kv::paths::configured_layout().prefix);
    const std::string prefix = kv::paths::install_prefix();
    // For the prefix / the expectation drops it, since joining it to /lib would give two slashes.
    EXPECT_EQ(kv::paths::installed_path("lib/kelovekar/x.so"),
              (prefix == "/" ? "" : prefix) + "/lib/kelovekar/x.so");
    EXPECT_EQ(kv::paths::installed_path("/etc/x"), "/etc/x");
}

} // namespace
