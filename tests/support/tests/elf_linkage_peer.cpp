// The linkage reader against what the C compiler and the linker make of one
// small program, linked each way a build can link it: only a dynamically
// linked position-independent program passes as a program, and a static-pie
// one, which is position-independent but starts without the loader, does
// not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/elf_linkage.h"
#include "tests/support/files.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

struct Link {
    const char* name;
    std::vector<std::string> flags;
    const char* program_problem;       // what the program check says
    const char* shared_object_problem; // what the shared-object check says
};

TEST(ElfLinkagePeer, TellsEachWayOfLinkingApart) {
    REQUIRE_TOOLS(KV_C_COMPILER, "readelf");
    kv::test::TempDir dir("kv-elf");
    kv::test::write_text(dir.file("m.c"), "int main(void) { return 0; }\n");
    const std::vector<Link> links = {
        {"pie", {"-fPIE", "-pie"}, "", ""},
        {"no-pie",
         {"-fno-pie", "-no-pie"},
         "not position-independent (type EXEC)",
         "not a shared object (type EXEC)"},
        {"static",
         {"-fno-pie", "-static"},
         "statically linked, not position-independent (type EXEC)",
         "not a shared object (type EXEC)"},
        {"static-pie", {"-fPIE", "-static-pie"}, "statically linked", ""},
        {"shared", {"-fPIC", "-shared"}, "statically linked", ""},
    };
    for (const Link& link : links) {
        SCOPED_TRACE(link.name);
        std::vector<std::string> cc = {KV_C_COMPILER, dir.file("m.c"), "-o", dir.file(link.name)};
        cc.insert(cc.end(), link.flags.begin(), link.flags.end());
        const kv::test::ToolResult r = kv::test::run_tool(cc);
        ASSERT_TRUE(r.ok()) << r.err;
        ASSERT_TRUE(kv::test::is_elf(dir.file(link.name)));
        const kv::test::ElfLinkage elf = kv::test::read_elf_linkage(dir.file(link.name));
        ASSERT_TRUE(elf.ok) << elf.error;
        EXPECT_EQ(kv::test::program_linkage_problem(elf), link.program_problem);
        EXPECT_EQ(kv::test::shared_object_linkage_problem(elf), link.shared_object_problem);
    }
    EXPECT_FALSE(kv::test::is_elf(dir.file("m.c")));
    EXPECT_FALSE(kv::test::is_elf(dir.file("missing")));
}

} // namespace
