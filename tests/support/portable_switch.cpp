/*
 * Tests the switch that forces portable kernels in two ways. One function calls a check under a
 * table of environment settings in this process. The other starts a child test twice, with and
 * without the switch, and compares what the two runs wrote. Parent and child meet through an
 * environment variable holding an output path: the child writes its bytes there and its kernel
 * name beside them.
 */
#include "tests/support/portable_switch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "tests/support/child_test.h"
#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

void for_each_portable_switch(const char* alias, const std::function<void(bool forced)>& check) {
    struct Setting {
        const char* name;
        const char* portable; // RST_PORTABLE, null for unset
        const char* old;      // the alias, null for unset
        bool forced;
    };
    // Forcing takes the exact value "1" in at least one of the two variables; a "0" in one does
    // not cancel a "1" in the other.
    const Setting settings[] = {
        {"neither set", nullptr, nullptr, false},
        {"RST_PORTABLE=1", "1", nullptr, true},
        {"older name =1", nullptr, "1", true},
        {"both =1", "1", "1", true},
        {"RST_PORTABLE=0", "0", nullptr, false},
        {"RST_PORTABLE=yes", "yes", nullptr, false},
        {"RST_PORTABLE empty", "", nullptr, false},
        {"older name =0, RST_PORTABLE=1", "1", "0", true},
        {"RST_PORTABLE=0, older name =1", "0", "1", true},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(std::string(s.name) + " (older name " + alias + ")");
        // Made anew for each setting, so one row's values are undone before the next row's are
        // set.
        ScopedEnv env;
        const std::pair<const char*, const char*> variables[] = {{"RST_PORTABLE", s.portable},
                                                                 {alias, s.old}};
        for (const auto& [name, value] : variables) {
            // Null and the empty string are different cases: the first removes the variable, the
            // second sets it to nothing.
            if (value) {
                env.set(name, value);
            } else {
                env.unset(name);
            }
        }
        check(s.forced);
    }
}

namespace {

const char kChildOutput[] = "KV_PORTABLE_CHILD_OUTPUT";

} // namespace

std::string portable_child_output() {
    const char* path = std::getenv(kChildOutput);
    return path ? path : "";
}

// Call this only when portable_child_output() is not empty, since that path is where both files
// go.
void write_portable_child_output(const std::string& kernels, const std::vector<uint8_t>& bytes) {
    write_bytes(portable_child_output(), bytes);
    write_text(portable_child_output() + ".kernels", kernels);
}

void expect_same_bytes_held_portable(const std::string& child_test) {
    TempDir dir("kvportable");
    struct Run {
        const char* name;
        bool portable;
        std::vector<uint8_t> bytes;
        std::string kernels;
    } runs[] = {{"portable", true, {}, ""}, {"own", false, {}, ""}};
    for (Run& run : runs) {
        ToolOptions options;
        const std::string out = dir.file(run.name);
        options.env = {{kChildOutput, out}};
        // Switches inherited from the caller's environment would otherwise hold the "own" run to
        // portable kernels as well.
        options.unset_env = {"RST_JPEG_PORTABLE", "RST_COLOR_PORTABLE"};
        if (run.portable) {
            options.env.emplace_back("RST_PORTABLE", "1");
        } else {
            options.unset_env.push_back("RST_PORTABLE");
        }
        const ChildTestRun r = run_child_test(child_test, options);
        // A fatal failure leaves this function at once, so the comparison below works only on two
        // completed runs.
        ASSERT_TRUE(r.passed) << run.name << ": " << r.output;
        run.bytes = read_bytes(out);
        run.kernels = read_text(out + ".kernels");
        // Two empty outputs would compare equal and prove nothing.
        ASSERT_FALSE(run.bytes.empty()) << run.name << ": nothing written";
    }
    EXPECT_EQ(runs[0].kernels, "portable");
    // On such a processor both runs use the same kernels and the comparison says little; that is
    // printed, not counted as a failure.
    if (runs[1].kernels == "portable") {
        std::printf("only the portable kernels run on this processor\n");
    }
    // Comparing inside EXPECT_TRUE keeps the vectors' contents out of the failure message.
    EXPECT_TRUE(runs[0].bytes == runs[1].bytes)
        << "the portable kernels and the " << runs[1].kernels << " ones wrote different bytes";
}

} // namespace kv::test
