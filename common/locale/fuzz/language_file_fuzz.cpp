// Language files come from the installation, which a user may have replaced:
// a settings file or a cabinet holding one. The input becomes the language
// file of a stand-in program; every string is then loaded into buffers of
// several sizes.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "common/locale/locale.h"
#include "tests/support/temp_dir.h"

namespace {

const StringTableEntry kStrings[] = {{1000, "built-in"}, {1001, "second"}};
std::string g_program;
std::string g_language_file;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static const kv::test::TempDir folder("kv-language-fuzz"); // throws when it cannot be made
    const std::string& dir = folder.path();
    std::filesystem::create_directories(dir + "/LOCALE");
    g_program = dir + "/kvfuzz";
    g_language_file = dir + "/LOCALE/kvfuzz.ENU";
    setenv("LC_ALL", "en_US.UTF-8", 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (g_program.empty())
        LLVMFuzzerInitialize(nullptr, nullptr);
    if (FILE* f = std::fopen(g_language_file.c_str(), "wb")) {
        if (size > 0)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    LocaleProgram program{g_program, StringTable(kStrings)};
    LocaleTerm();
    if (LocaleInit(program)) {
        char buffer[300];
        for (uint32_t id = 0; id < 4; ++id) {
            for (int n : {1, 2, 7, 300}) {
                std::memset(buffer, 0x55, sizeof buffer);
                int got = LocaleLoadString(program, 1000 + id, buffer, n);
                if (got < 0 || got >= n || buffer[got] != 0)
                    std::abort();
            }
        }
        std::string text;
        LocaleLoadCString(program, 1000, text);
    }
    LocaleTerm();
    return 0;
}
