/*
 * Rates JPEG coding by decoding with djpeg and comparing the result with the source page. The
 * functions form a chain: scanimage_cjpeg_psnr makes the page, cjpeg_psnr codes it, and djpeg_psnr
 * decodes it and computes the number. A step that fails ends the chain through fail, with -1.
 */
#include "tests/support/jpeg_reference.h"

#include <vector>

#include "tests/support/image_compare.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"

namespace kv::test {

namespace {

double fail(std::string* error, const std::string& what) {
    if (error) {
        *error = what;
    }
    return -1;
}

} // namespace

double djpeg_psnr(const std::string& jpeg, const std::string& original, const std::string& decoded,
                  std::string* error) {
    ToolResult d = run_tool({"djpeg", "-pnm", "-outfile", decoded, jpeg});
    // Text on stderr counts as a failure even when the run was ok, so a JPEG djpeg complains about
    // gets no PSNR.
    if (!d.ok() || !d.err.empty()) {
        return fail(error, "djpeg " + jpeg + ": " + d.err);
    }
    int w0 = 0, h0 = 0, c0 = 0, w1 = 0, h1 = 0, c1 = 0;
    const std::vector<uint8_t> a = read_pnm(original, &w0, &h0, &c0);
    const std::vector<uint8_t> b = read_pnm(decoded, &w1, &h1, &c1);
    // Checked before psnr, whose 0 for unequal lengths would look like a measurement. A gray JPEG
    // of a colour page stops here too, with 1 channel against 3.
    if (a.empty() || w0 != w1 || h0 != h1 || c0 != c1) {
        return fail(error, jpeg + " is " + std::to_string(w1) + " x " + std::to_string(h1) + " x " +
                               std::to_string(c1) + ", " + original + " " + std::to_string(w0) +
                               " x " + std::to_string(h0) + " x " + std::to_string(c0));
    }
    return psnr(a, b);
}

double cjpeg_psnr(const std::string& original, int quality, const std::string& sample,
                  const std::string& scratch_dir, std::string* error) {
    // The scratch names are fixed, so a second call with the same folder overwrites the first
    // one's files.
    const std::string jpeg = scratch_dir + "/cjpeg.jpg";
    ToolResult c = run_tool({"cjpeg", "-quality", std::to_string(quality), "-sample", sample,
                             "-outfile", jpeg, original});
    if (!c.ok()) {
        return fail(error, "cjpeg: " + c.err);
    }
    return djpeg_psnr(jpeg, original, scratch_dir + "/cjpeg.pnm", error);
}

double scanimage_cjpeg_psnr(const ScanimagePage& page, const std::string& scan, int quality,
                            const std::string& sample, const std::string& scratch_dir,
                            std::string* error) {
    ToolResult s = run_scanimage(page, scan);
    if (!s.ok()) {
        return fail(error, "scanimage: " + s.err);
    }
    return cjpeg_psnr(scan, quality, sample, scratch_dir, error);
}

} // namespace kv::test
