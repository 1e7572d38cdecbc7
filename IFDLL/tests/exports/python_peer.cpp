// The library from outside C++: Python's ctypes with struct layouts written
// from the record tables, pycryptodome's Blowfish, and one process per log
// case.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/run_tool.h"

namespace {

// Runs Python scripts as child processes against the built library, one parameterized test per
// script. A test is skipped when the interpreter, or the module the Blowfish script imports, is
// missing. Otherwise the script gets the library's path as its argument, and it passes only if the
// run succeeds and its output contains "ok".
const char* kPython = "/usr/bin/python3";

kv::test::ToolResult RunScript(const std::string& script) {
    kv::test::ToolOptions o;
    o.timeout = std::chrono::seconds(300);
    const std::string runtimes = KV_SANITIZE_RUNTIMES;
    if (!runtimes.empty()) {
        // A sanitized library needs its runtimes first in the process.
        o.env = {{"LD_PRELOAD", runtimes},
                 {"ASAN_OPTIONS", "detect_leaks=0:verify_asan_link_order=0"}};
    }
    // Removed so that the caller's own prompt settings and Python module path cannot change what a
    // script does.
    o.unset_env = {"KV_PROMPT_SCRIPT", "KV_PROMPT_LOG", "PYTHONPATH"};
    return kv::test::run_tool({kPython,
                               std::string(KV_SOURCE_DIR) + "/IFDLL/tests/exports/python/" + script,
                               YARNSTOK_LIBRARY},
                              o);
}

class PythonPeer : public ::testing::TestWithParam<const char*> {};

TEST_P(PythonPeer, Script) {
    if (access(kPython, X_OK) != 0)
        GTEST_SKIP() << kPython << " (python3) not installed";
    if (std::string(GetParam()) == "blowfish_pycryptodome.py" &&
        !kv::test::run_tool({kPython, "-c", "from Cryptodome.Cipher import Blowfish"}).ok())
        GTEST_SKIP() << "pycryptodome (python3-pycryptodome) not installed";
    const auto r = RunScript(GetParam());
    EXPECT_TRUE(r.ok()) << "exit " << r.exit_code << "\n" << r.out << r.err;
    // Catches a script that exits normally without having reached its closing report.
    EXPECT_NE(r.out.find("ok"), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Yarnstok, PythonPeer,
                         ::testing::Values("layouts.py", "blowfish_pycryptodome.py",
                                           "log_processes.py", "kvd_book.py"),
                         [](const auto& info) {
                             // GoogleTest allows only letters, digits and underscores in these
                             // names, so the extension is cut: "kvd_book.py" becomes "kvd_book".
                             std::string n = info.param;
                             return n.substr(0, n.find('.'));
                         });

} // namespace
