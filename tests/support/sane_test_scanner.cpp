/*
 * Points this process's libsane at one temporary folder and writes there the two files that leave
 * the test backend as its only source of devices. Loading the backend and naming the folder happen
 * once, in function-local statics, while the two files are written anew on each configure call.
 */
#include "tests/support/sane_test_scanner.h"

#include <dlfcn.h>

#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

namespace {

const TempDir& Folder() {
    static const TempDir folder("kvsane");
    // libsane reads its configuration folder once: it stays named for the
    // rest of the program.
    static ScopedEnv env;
    static const bool named = (env.set("SANE_CONFIG_DIR", folder.path()), true);
    (void)named;
    return folder;
}

void HoldBackend() {
    // RTLD_NODELETE keeps the library mapped even after a dlclose, so its static data stays in
    // place. The first folder that has it wins; with none, the pointer is null and configuring
    // goes on.
    static void* backend = [] {
        for (const char* dir : {"/usr/lib/x86_64-linux-gnu/sane", "/usr/lib/aarch64-linux-gnu/sane",
                                "/usr/lib64/sane", "/usr/lib/sane"})
            if (void* h = ::dlopen((std::string(dir) + "/libsane-test.so.1").c_str(),
                                   RTLD_NOW | RTLD_NODELETE))
                return h;
        return static_cast<void*>(nullptr);
    }();
    (void)backend;
}

} // namespace

void configure_sane_test_scanner(const std::vector<std::string>& test_conf) {
    HoldBackend();
    const TempDir& folder = Folder();
    write_text(folder.file("dll.conf"), "test\n");
    std::string conf = "number_of_devices 1\ngeometry_max 400.0\n";
    for (const std::string& line : test_conf)
        conf += line + "\n";
    write_text(folder.file("test.conf"), conf);
}

std::string sane_test_scanner_folder() {
    return Folder().path();
}

} // namespace kv::test
