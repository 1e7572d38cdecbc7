/*
 * Turns a page description into a scanimage command line and runs it in the shared peer
 * environment plus the page's own configuration folder. Options whose field is empty or 0 are left
 * off the command line, so the backend's default holds.
 */
#include "tests/support/scanimage_page.h"

#include "tests/support/sane_peer_env.h"

#include <cstdio>
#include <vector>

namespace kv::test {

namespace {

std::string Millimetres(double mm) {
    char buf[32];
    // %g drops trailing zeros and keeps six significant digits: 215.9 gives "215.9" and 400.0
    // gives "400".
    std::snprintf(buf, sizeof buf, "%g", mm);
    return buf;
}

} // namespace

ToolResult run_scanimage(const ScanimagePage& page, const std::string& pnm) {
    std::vector<std::string> argv = {"scanimage", "-d", page.device};
    if (!page.source.empty())
        argv.insert(argv.end(), {"--source", page.source});
    argv.insert(argv.end(), {"--mode", page.mode});
    if (page.depth > 0)
        argv.insert(argv.end(), {"--depth", std::to_string(page.depth)});
    argv.insert(argv.end(), {"--resolution", std::to_string(page.dpi), "-l", "0", "-t", "0", "-x",
                             Millimetres(page.width_mm), "-y", Millimetres(page.height_mm)});
    argv.insert(argv.end(), page.extra.begin(), page.extra.end());
    argv.insert(argv.end(), {"--format=pnm", "-o", pnm});
    ToolOptions options;
    options.env = sane_peer_env();
    options.env.emplace_back("SANE_CONFIG_DIR", page.sane_config_dir);
    return run_tool(argv, options);
}

} // namespace kv::test
