#include "tests/support/symbols.h"

#include <sstream>

#include "tests/support/run_tool.h"

namespace kv::test {

namespace {

// nm's letters for global definitions that no other definition may replace:
// text, data, read-only data, bss, small data and small bss.
bool strong_global(char type) {
    return type == 'T' || type == 'D' || type == 'R' || type == 'B' || type == 'G' || type == 'S';
}

} // namespace

DefinedSymbols defined_symbols(const std::vector<std::string>& paths, SymbolScope scope) {
    DefinedSymbols out;
    std::vector<std::string> argv = {"nm", "--defined-only", "-P"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const ToolResult r = run_tool(argv);
    if (!r.ok()) {
        out.error = "nm failed (exit " + std::to_string(r.exit_code) + "): " + r.err;
        return out;
    }
    // Lines "name type value size"; a line of one word ending in ':' names
    // the file or the archive member that the lines after it come from.
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, type;
        if (!(words >> name >> type) || type.size() != 1)
            continue;
        if (scope == SymbolScope::any || strong_global(type[0]))
            out.names.insert(name);
    }
    out.ok = true;
    return out;
}

std::vector<std::string> carried_symbols(const DefinedSymbols& binary, const DefinedSymbols& part) {
    std::vector<std::string> shared;
    for (const std::string& name : binary.names)
        if (part.names.count(name))
            shared.push_back(name);
    return shared;
}

std::vector<std::string> path_list(const std::string& joined) {
    std::vector<std::string> out;
    std::istringstream in(joined);
    for (std::string item; std::getline(in, item, ':');)
        if (!item.empty())
            out.push_back(item);
    return out;
}

} // namespace kv::test
