// How good a JPEG page is beside libjpeg-turbo's command-line coder: both
// are decoded by djpeg and measured by PSNR against the page they came from.
#pragma once

#include <string>

#include "tests/support/scanimage_page.h"

namespace kv::test {

// PSNR in dB of `jpeg` decoded by djpeg (into `decoded`, a PNM path) against
// `original` (a P5 or P6 file); -1 with `error` set when a tool fails or the
// sizes differ.
double djpeg_psnr(const std::string& jpeg, const std::string& original, const std::string& decoded,
                  std::string* error = nullptr);

// The PSNR that `cjpeg -quality Q -sample S` reaches on `original`, its
// files kept in `scratch_dir`; -1 with `error` set on failure.
double cjpeg_psnr(const std::string& original, int quality, const std::string& sample,
                  const std::string& scratch_dir, std::string* error = nullptr);

// Scans `page` into `scan` (a PNM path) and gives cjpeg_psnr of it.
double scanimage_cjpeg_psnr(const ScanimagePage& page, const std::string& scan, int quality,
                            const std::string& sample, const std::string& scratch_dir,
                            std::string* error = nullptr);

} // namespace kv::test
