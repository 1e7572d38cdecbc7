#pragma once

#include <string>
#include <vector>

#include "tests/support/run_tool.h"

namespace kv::test {

// A page of SANE's test scanner as `scanimage` gives it: the area from the
// top left corner, in the SANE configuration folder given.
struct ScanimagePage {
    std::string sane_config_dir;
    std::string device = "test:0";
    std::string source; // empty: the backend's default
    std::string mode = "Gray";
    int depth = 8; // 0: not asked for (a backend without the option)
    int dpi = 150;
    double width_mm = 215.9; // Letter
    double height_mm = 279.4;
    std::vector<std::string> extra; // further options, as scanimage takes them
};

// Runs scanimage on the device into a PNM file.
ToolResult run_scanimage(const ScanimagePage& page, const std::string& pnm);

} // namespace kv::test
