#pragma once

#include <string>
#include <vector>

namespace kv::test {

// SANE's test backend as the only backend of this process. SANE reads its
// configuration folder once per process, so every caller shares one folder
// (named by SANE_CONFIG_DIR from the first call on) and rewrites the
// backend's file in it: one device, geometry up to 400 mm, then the given
// test.conf lines. The backend stays loaded, so that what it keeps between
// scans stays reachable for the leak check.
void configure_sane_test_scanner(const std::vector<std::string>& test_conf);

// The shared configuration folder.
std::string sane_test_scanner_folder();

} // namespace kv::test
