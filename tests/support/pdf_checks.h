// Checks of PDF files by independent tools: qpdf's structure check, the
// cross-reference offsets read by Python, poppler's pdfinfo, pdfimages,
// pdftoppm and MuPDF's renderer. Each answers an empty string when the file
// passes and a description of the fault otherwise.
#pragma once

#include <string>
#include <vector>

namespace kv::test {

// `qpdf --check` exits 0 and finds no error.
std::string pdf_qpdf_check(const std::string& path);
// Python reads the classic cross-reference table through startxref and
// finds "N 0 obj" at the offset of every object in use; entries may end in
// any of the three two-byte line ends.
std::string pdf_xref_offsets_check(const std::string& path);
// One field of `pdfinfo -enc UTF-8` ("Creator", "Pages", ...), trimmed; the
// empty string when it is missing. With a page number the per-page fields
// are listed too ("Page    1 size").
std::string pdf_info_field(const std::string& path, const std::string& field,
                           const std::string& page_option = {});

// A line of `pdfimages -list`.
struct PdfImageRow {
    int page = 0;
    std::string type; // image, smask, ...
    int width = 0;
    int height = 0;
    std::string color;
    int components = 0;
    int bits = 0;
    std::string encoding;
    int x_ppi = 0;
    int y_ppi = 0;
};
std::vector<PdfImageRow> pdf_image_list(const std::string& path);
// How many images MuPDF draws on page `page` (`mutool draw -F trace`), or -1
// when it cannot draw the page.
int pdf_mupdf_image_count(const std::string& path, int page);

// Renders every page with pdftoppm and `mutool draw` at `ppi` and checks that
// each page image is width x height with nothing on standard error. The
// sizes are given per page. Skips MuPDF when `mutool` is missing.
std::string pdf_render_check(const std::string& path, int ppi,
                             const std::vector<std::pair<int, int>>& sizes);

// The first page rendered at `ppi` by pdftoppm (antialiasing of images and
// vectors off) and by `mutool draw`, as PPM files in `folder`: one file per
// renderer, or an error naming what failed (a renderer's complaint on
// standard error counts as one).
struct PdfRendering {
    std::string renderer;
    std::string file;
    std::string error;
};
std::vector<PdfRendering> pdf_render_first_page(const std::string& path, int ppi,
                                                const std::string& folder);

} // namespace kv::test
