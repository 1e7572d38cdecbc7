// The device library is loaded by every program that talks to the device,
// and the button dispatcher starts on every button press: both link only the
// platform layer and the text converter below it, never the imaging library.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "imaging/core/cpu_features.h"
#include "tests/support/require_tools.h"
#include "tests/support/symbols.h"

namespace {

TEST(LinkedCode, DeviceLibraryAndDispatcherCarryNoImagingCode) {
    REQUIRE_TOOLS("nm");
    const kv::test::DefinedSymbols imaging = kv::test::defined_symbols(
        kv::test::path_list(KV_IMAGING_ARCHIVES), kv::test::SymbolScope::strong_global);
    ASSERT_TRUE(imaging.ok) << imaging.error;
    ASSERT_GT(imaging.names.size(), 100u) << "the imaging archives define next to nothing";
    // This test calls the imaging library itself, so that its own program
    // shows what a binary that carries imaging code looks like.
    [[maybe_unused]] const bool sse2 = rst_cpu_has(RstCpuFeature::sse2);

    struct Case {
        const char* what;
        std::string path;
        bool carries_imaging;
    } cases[] = {
        {"libkvdevice.so", KV_DEVICE_LIBRARY, false},
        {"kv-sti-event", KV_STI_EVENT, false},
        {"this test's own program", std::filesystem::read_symlink("/proc/self/exe").string(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const kv::test::DefinedSymbols binary =
            kv::test::defined_symbols({c.path}, kv::test::SymbolScope::any);
        ASSERT_TRUE(binary.ok) << binary.error;
        const std::vector<std::string> shared = kv::test::carried_symbols(binary, imaging);
        EXPECT_EQ(!shared.empty(), c.carries_imaging)
            << shared.size() << " imaging symbols, the first "
            << (shared.empty() ? std::string("-") : shared.front());
    }
}

} // namespace
