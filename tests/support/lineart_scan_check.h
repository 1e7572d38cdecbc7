// Line art of ours against scanimage's line art of the same settings
// (SANE's test backend gives it at --mode Gray --depth 1), pixel for pixel.
#pragma once

#include <string>

#include "tests/support/scanimage_page.h"

namespace kv::test {

// Scans `page` into `scratch_dir` and compares it with `ours` (any 1-bit
// file Pillow reads: PBM, TIFF, ...); "" when every pixel agrees, else what
// differs. The bits that pad a row to whole bytes are not pixels.
std::string compare_with_scanimage_lineart(const ScanimagePage& page, const std::string& ours,
                                           const std::string& scratch_dir);

} // namespace kv::test
