/*
 * Runs external PDF tools on a file and turns their exit codes, output and rendered images into
 * answers a test can compare. The checks return an empty string on success and otherwise a message
 * that usually carries the tool's own words. The query functions parse the text a tool prints. The
 * rendering check writes its page images to a temporary directory and reads only their sizes,
 * while the first-page renderer leaves its files in the caller's folder for later comparison.
 */
#include "tests/support/pdf_checks.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

namespace {

// Joins both output streams, since tools differ in where they put their complaints.
std::string describe(const std::string& what, const ToolResult& r) {
    return what + " failed (exit " + std::to_string(r.exit_code) + "): " + r.out + r.err;
}

// sys.exit with a string prints it on standard error and exits with 1, which is how a fault
// reaches the caller. Entries are found by arithmetic: after "xref\n0 6\n", 9 bytes, entry 0
// starts at 9 and entry 2 at 49, so an entry that is not exactly 20 bytes long upsets those after
// it. Only the first subsection is read, and free entries are checked for form but not for an
// offset.
const char* const kXrefScript = R"PY(
import re, sys
data = open(sys.argv[1], 'rb').read()
m = re.search(rb'startxref\s+(\d+)\s+%%EOF\s*$', data)
if not m:
    sys.exit('no startxref at the end')
pos = int(m.group(1))
if data[pos:pos + 5] != b'xref\n':
    sys.exit('startxref does not point at xref')
lines = data[pos:].split(b'\n')
first, count = map(int, lines[1].split())
for i in range(count):
    entry = data[pos + len(lines[0]) + len(lines[1]) + 2 + 20 * i:][:20]
    if len(entry) != 20 or not re.match(rb'\d{10} \d{5} [nf]( \n| \r|\r\n)', entry):
        sys.exit('bad entry %d: %r' % (first + i, entry))
    if entry[17:18] == b'n':
        off = int(entry[:10])
        head = b'%d 0 obj' % (first + i)
        if data[off:off + len(head)] != head:
            sys.exit('object %d not at %d' % (first + i, off))
print('ok', count)
)PY";

// Reads the header as words separated by white space, so it suits headers without comments. The
// stream's state at the end covers a failure in any of the three reads.
bool pnm_size(const std::string& path, int& w, int& h) {
    std::string text = read_text(path);
    std::istringstream in(text);
    std::string magic;
    in >> magic >> w >> h;
    return bool(in);
}

// Takes the size from the fixed place of the IHDR chunk: 8 bytes of signature, 4 of length and 4
// of type, then width and height as big-endian 32-bit numbers. Bytes 0, 0, 9, 176 mean 9 * 256 +
// 176 = 2480. The signature itself is not compared.
bool png_size(const std::string& path, int& w, int& h) {
    std::vector<uint8_t> b = read_bytes(path);
    if (b.size() < 24) {
        return false;
    }
    w = (b[16] << 24) | (b[17] << 16) | (b[18] << 8) | b[19];
    h = (b[20] << 24) | (b[21] << 16) | (b[22] << 8) | b[23];
    return true;
}

std::vector<std::string> files_with_prefix(const std::string& dir, const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        if (name.rfind(prefix, 0) == 0) {
            out.push_back(e.path().string());
        }
    }
    // Directory iteration has no defined order. Sorting by name gives page order only where page
    // numbers are padded with zeros, as pdftoppm pads them.
    std::sort(out.begin(), out.end());
    return out;
}

} // namespace

std::string pdf_qpdf_check(const std::string& path) {
    ToolResult r = run_tool({"qpdf", "--check", path});
    // Both the exit code and the sentence must agree before the file passes.
    if (!r.ok() || r.out.find("No syntax or stream encoding errors") == std::string::npos) {
        return describe("qpdf --check", r);
    }
    return {};
}

std::string pdf_xref_offsets_check(const std::string& path) {
    ToolResult r = run_tool({"python3", "-c", kXrefScript, path});
    return r.ok() ? std::string() : describe("xref offsets", r);
}

std::string pdf_info_field(const std::string& path, const std::string& field,
                           const std::string& page_option) {
    std::vector<std::string> argv{"pdfinfo", "-enc", "UTF-8"};
    // The same number as first and last page limits the listing to that page.
    if (!page_option.empty()) {
        argv.insert(argv.end(), {"-f", page_option, "-l", page_option});
    }
    argv.push_back(path);
    ToolResult r = run_tool(argv);
    std::istringstream in(r.out);
    std::string line;
    // The colon keeps "Page" from matching the line "Pages:". The key must also start the line.
    std::string key = field + ":";
    // The exit code is not consulted: a failed run that prints no such line looks the same as a
    // missing field.
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) {
            std::string value = line.substr(key.size());
            size_t a = value.find_first_not_of(' ');
            return a == std::string::npos ? std::string() : value.substr(a);
        }
    }
    return {};
}

std::vector<PdfImageRow> pdf_image_list(const std::string& path) {
    std::vector<PdfImageRow> rows;
    ToolResult r = run_tool({"pdfimages", "-list", path});
    std::istringstream in(r.out);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        if (++n <= 2) {
            continue; // the heading and its rule
        }
        std::istringstream f(line);
        PdfImageRow row;
        int num = 0;
        std::string interp, object, id, size, ratio;
        // The reads follow the column order of the listing; the columns not kept are read only to
        // reach the resolution behind them.
        f >> row.page >> num >> row.type >> row.width >> row.height >> row.color >>
            row.components >> row.bits >> row.encoding >> interp >> object >> id >> row.x_ppi >>
            row.y_ppi;
        // A line that does not parse is dropped, so a caller should check the number of rows too.
        if (f) {
            rows.push_back(row);
        }
    }
    return rows;
}

int pdf_mupdf_image_count(const std::string& path, int page) {
    ToolResult m =
        run_tool({"mutool", "draw", "-q", "-F", "trace", "-o", "-", path, std::to_string(page)});
    // The page element shows that the trace was really made, which keeps "no images" (0) apart
    // from "not drawn" (-1).
    if (!m.ok() || m.out.find("<page ") == std::string::npos) {
        return -1;
    }
    int count = 0;
    // The space after the name keeps fill_image_mask elements out of the count.
    for (size_t at = m.out.find("<fill_image "); at != std::string::npos;
         at = m.out.find("<fill_image ", at + 1)) {
        ++count;
    }
    return count;
}

std::string pdf_render_check(const std::string& path, int ppi,
                             const std::vector<std::pair<int, int>>& sizes) {
    TempDir dir("kvpdfrender");
    std::string r = std::to_string(ppi);
    ToolResult p = run_tool({"pdftoppm", "-r", r, path, dir.file("p")});
    // A warning on standard error fails the check even when the exit code is 0.
    if (!p.ok() || !p.err.empty()) {
        return describe("pdftoppm", p);
    }
    std::vector<std::string> pages = files_with_prefix(dir.path(), "p");
    // Comparing the counts first keeps the index into `sizes` below within range.
    if (pages.size() != sizes.size()) {
        return "pdftoppm made " + std::to_string(pages.size()) + " pages";
    }
    // One pixel of tolerance is enough for the rounding: 2480 pixels at 300 ppi are 595.2 points,
    // and a page size written as 595 comes back as about 2479.
    for (size_t i = 0; i < pages.size(); ++i) {
        int w = 0, h = 0;
        // Rendering rounds the page size in points back to pixels.
        if (!pnm_size(pages[i], w, h) || std::abs(w - sizes[i].first) > 1 ||
            std::abs(h - sizes[i].second) > 1) {
            return "pdftoppm page " + std::to_string(i + 1) + " is " + std::to_string(w) + "x" +
                   std::to_string(h);
        }
    }
    if (!have_tool("mutool")) {
        return {};
    }
    ToolResult m = run_tool({"mutool", "draw", "-q", "-r", r, "-o", dir.file("m%d.png"), path});
    // Debian's MuPDF says this of every file it opens.
    const std::string icc = "warning: ICC support is not available\n";
    // Only this exact line at the very start is removed; any other message still counts as a
    // fault.
    if (m.err.rfind(icc, 0) == 0) {
        m.err.erase(0, icc.size());
    }
    if (!m.ok() || !m.err.empty()) {
        return describe("mutool draw", m);
    }
    std::vector<std::string> drawn = files_with_prefix(dir.path(), "m");
    if (drawn.size() != sizes.size()) {
        return "mutool drew " + std::to_string(drawn.size()) + " pages";
    }
    for (size_t i = 0; i < sizes.size(); ++i) {
        int w = 0, h = 0;
        // The names carry plain numbers, so m10.png sorts before m2.png. Building the name from
        // the index pairs each image with its own size; the sorted list serves only for the count.
        std::string file = dir.file("m" + std::to_string(i + 1) + ".png");
        if (!png_size(file, w, h) || std::abs(w - sizes[i].first) > 1 ||
            std::abs(h - sizes[i].second) > 1) {
            return "mutool page " + std::to_string(i + 1) + " is " + std::to_string(w) + "x" +
                   std::to_string(h);
        }
    }
    return {};
}

// Returns two entries, pdftoppm first and mutool second, even when one fails. The file name is
// filled in either way, so look at `error` before opening the file.
std::vector<PdfRendering> pdf_render_first_page(const std::string& path, int ppi,
                                                const std::string& folder) {
    const std::string r = std::to_string(ppi);
    std::vector<PdfRendering> out;
    PdfRendering poppler{"pdftoppm", folder + "/poppler.ppm", {}};
    // With -singlefile the tool adds only ".ppm" to the given root, without a page number, which
    // matches the name stored above.
    ToolResult p = run_tool({"pdftoppm", "-r", r, "-aa", "no", "-aaVector", "no", "-f", "1", "-l",
                             "1", "-singlefile", path, folder + "/poppler"});
    if (!p.ok() || !p.err.empty()) {
        poppler.error = describe("pdftoppm", p);
    }
    out.push_back(poppler);
    PdfRendering mupdf{"mutool", folder + "/mupdf.ppm", {}};
    // mutool picks the PPM format from the file's extension.
    ToolResult m = run_tool({"mutool", "draw", "-q", "-r", r, "-o", mupdf.file, path, "1"});
    const std::string icc = "warning: ICC support is not available\n";
    if (m.err.rfind(icc, 0) == 0) {
        m.err.erase(0, icc.size());
    }
    if (!m.ok() || !m.err.empty()) {
        mupdf.error = describe("mutool draw", m);
    }
    out.push_back(mupdf);
    return out;
}

} // namespace kv::test
