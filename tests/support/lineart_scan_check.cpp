/*
 * Scans the page with scanimage, has Pillow read both files, and compares mode, size and then
 * pixels. The first check that fails supplies the returned text.
 */
#include "tests/support/lineart_scan_check.h"

#include "tests/support/image_compare.h"

namespace kv::test {

std::string compare_with_scanimage_lineart(const ScanimagePage& page, const std::string& ours,
                                           const std::string& scratch_dir) {
    const std::string scan = scratch_dir + "/scanimage.pbm";
    ToolResult s = run_scanimage(page, scan);
    if (!s.ok()) {
        return "scanimage failed: " + s.err;
    }
    const PillowPage a = pillow_read(ours);
    const PillowPage b = pillow_read(scan);
    if (!a.ok || !b.ok) {
        return "Pillow cannot read " + (a.ok ? scan + ": " + b.error : ours + ": " + a.error);
    }
    // The mode is checked here because pillow_psnr converts to 1-bit and would accept a gray file.
    if (a.mode != "1" || a.width != b.width || a.height != b.height) {
        return ours + " is " + a.mode + " " + std::to_string(a.width) + " x " +
               std::to_string(a.height) + ", the scan " + b.mode + " " + std::to_string(b.width) +
               " x " + std::to_string(b.height);
    }
    const double db = pillow_psnr(ours, scan, true);
    // 99 stands for no difference at all; one wrong pixel in a million already gives 60 dB.
    return db == 99 ? "" : "pixels differ from the scan's (" + std::to_string(db) + " dB)";
}

} // namespace kv::test
