/*
 * Asks two outside readers about a linearised PDF: qpdf gives a verdict, and a Python script
 * prints the hint tables as lines that become a map.
 */
#include "tests/support/pdf_linear_checks.h"

#include <sstream>

#include "tests/support/run_tool.h"

namespace kv::test {

std::string pdf_linearization_check(const std::string& path) {
    ToolResult r = run_tool({"qpdf", "--check-linearization", path});
    // Both streams are searched together, so a warning counts wherever qpdf prints it.
    const std::string said = r.out + r.err;
    if (!r.ok() || said.find("no linearization errors") == std::string::npos ||
        said.find("WARNING") != std::string::npos) {
        return "qpdf --check-linearization (exit " + std::to_string(r.exit_code) + "): " + said;
    }
    return {};
}

std::map<std::string, std::string> pdf_hint_tables(const std::string& path) {
    ToolResult r = run_tool({"python3", std::string(KV_SUPPORT_DIR) + "/pdf_hint_tables.py", path});
    std::map<std::string, std::string> values;
    if (!r.ok()) {
        // A caller should look for this key first, as it is the only entry after a failed run.
        values["error"] = r.err;
        return values;
    }
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        // Splits at the first space only, so a value may contain spaces; a line without one is
        // skipped.
        const size_t space = line.find(' ');
        if (space != std::string::npos) {
            values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    return values;
}

} // namespace kv::test
