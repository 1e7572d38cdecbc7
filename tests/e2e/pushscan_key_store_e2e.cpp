// A key store that is no store: a FIFO, a link to /dev/zero, a 70 MB file,
// a file its user may not read. A button press (the dispatcher) and a
// registration (the push-scan program without arguments) each end at once
// with a message that names the store and why it cannot be read, never
// hang and never read it into memory (peak resident size measured by
// /usr/bin/time less than 48 MB above the same program's with a store it
// can read); the press does not claim that nothing is registered, and the
// store is left as it was.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "pushscan_support.h"
#include "tests/support/require_tools.h"
#include "tests/support/unprivileged.h"

using kv::e2e::PushScanSandbox;
using kv::e2e::RunResult;
namespace fs = std::filesystem;

namespace {

constexpr const char* kBmp = "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}";

struct Store {
    const char* what;
    void (*make)(const std::string& path);
    const char* reason;
    bool unprivileged; // root reads any file: an ordinary user meets this one
};

const Store kStores[] = {
    {"FIFO", [](const std::string& p) { ::mkfifo(p.c_str(), 0600); }, "not a regular file", false},
    {"link to /dev/zero", [](const std::string& p) { ::symlink("/dev/zero", p.c_str()); },
     "not a regular file", false},
    {"70 MB file",
     [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "w");
         const std::string block(1 << 20, ';');
         for (int i = 0; i < 70; ++i)
             std::fwrite(block.data(), 1, block.size(), f);
         std::fclose(f);
     },
     "larger than 64 MB", false},
    {"mode 000",
     [](const std::string& p) {
         std::FILE* f = std::fopen(p.c_str(), "w");
         std::fputs("Windows Registry Editor Version 5.00\n", f);
         std::fclose(f);
         ::chmod(p.c_str(), 0);
     },
     "Permission denied", true},
};

// What a run left to check: its exit, its words, its peak size, its time.
struct Outcome {
    int exit_code = -1;
    std::string said;
    long peak_kb = -1;
    double seconds = 0;
};

Outcome RunMeasured(const PushScanSandbox& box, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/time", "-f", "peak %M"});
    const auto start = std::chrono::steady_clock::now();
    RunResult r = box.Run(argv);
    Outcome o;
    o.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    o.exit_code = r.exit_code;
    o.said = r.stderr_text;
    const size_t at = r.stderr_text.rfind("peak ");
    if (at != std::string::npos)
        o.peak_kb = std::atol(r.stderr_text.c_str() + at + 5);
    return o;
}

// Empty when the run did as it must; else what it did instead.
// Most a run may take beyond the same program's with a store it can read:
// the 70 MB store read into memory would add its size.
constexpr long kMostAboveBaseKb = 48 * 1024;

std::string Judge(const char* action, const Outcome& o, long baseline_kb, int exit_code,
                  const std::string& store, const char* reason) {
    std::string wrong;
    if (o.exit_code != exit_code)
        wrong += std::string(action) + " ended with " + std::to_string(o.exit_code) + "; ";
    if (o.said.find(store) == std::string::npos || o.said.find(reason) == std::string::npos)
        wrong += std::string(action) + " did not name the store and why; ";
    if (o.said.find("no application is registered") != std::string::npos)
        wrong += std::string(action) + " claimed nothing is registered; ";
    if (o.peak_kb <= 0 || o.peak_kb >= baseline_kb + kMostAboveBaseKb)
        wrong += std::string(action) + " peaked at " + std::to_string(o.peak_kb) + " kB (" +
                 std::to_string(baseline_kb) + " kB with a store it can read); ";
    std::printf("%s: exit %d, peak %ld kB, %.2f s\n", action, o.exit_code, o.peak_kb, o.seconds);
    std::fflush(stdout);
    return wrong.empty() ? wrong : wrong + "it said: " + o.said;
}

TEST(PushScanKeyStoreE2E, AStoreThatIsNoStoreIsNamedAtOnce) {
    REQUIRE_TOOLS("/usr/bin/time");
    for (const Store& s : kStores) {
        SCOPED_TRACE(s.what);
        PushScanSandbox box;
        box.UseScriptedSource({});
        box.WriteSettings(0, 1, 100, 3, box.scans());
        const std::string store = box.dir() + "/registry/user.reg";
        // The programs' own sizes, which a sanitizer build makes large: a
        // press finding nothing registered, then the registration.
        fs::remove(store);
        const long press_kb = RunMeasured(box, {box.dispatcher(), "test:0", kBmp}).peak_kb;
        const long registration_kb = RunMeasured(box, {box.kestrowe()}).peak_kb;
        ASSERT_GT(press_kb, 0);
        ASSERT_GT(registration_kb, 0);
        fs::remove(store);
        s.make(store);
        struct stat before;
        ASSERT_EQ(::lstat(store.c_str(), &before), 0);
        auto runs = [&box, &store, &s, press_kb, registration_kb]() {
            // The dispatcher cannot start anything (69); the registration
            // ends as registrations do (0), its fault on record.
            std::string wrong = Judge("press", RunMeasured(box, {box.dispatcher(), "test:0", kBmp}),
                                      press_kb, 69, store, s.reason);
            wrong += Judge("registration", RunMeasured(box, {box.kestrowe()}), registration_kb, 0,
                           store, s.reason);
            return wrong;
        };
        if (s.unprivileged) {
            const kv::test::UnprivilegedUser user = kv::test::unprivileged_user();
            for (const auto& e : fs::recursive_directory_iterator(box.dir()))
                ASSERT_EQ(::lchown(e.path().c_str(), user.uid, user.gid), 0) << e.path();
            ASSERT_EQ(::chown(box.dir().c_str(), user.uid, user.gid), 0);
            EXPECT_EQ(kv::test::run_unprivileged(runs), "");
        } else {
            EXPECT_EQ(runs(), "");
        }
        struct stat after;
        ASSERT_EQ(::lstat(store.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "the store was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
}

} // namespace
