/*
 * Builds the pages, options and documents that the linearised-output tests compare, and cuts
 * finished files apart for that comparison. A page set goes through one manager, plain or
 * linearising, into memory, and the resulting bytes can be split into objects keyed by number.
 * Masking those numbers then lets objects be matched between files that number them differently.
 * Pages and options are paired by index, so both lists must stay the same length and order.
 */
#include "imaging/pdf/tests/write_pdf_linear_support.h"

#include <cctype>

#include "imaging/core/memory_storage.h"

namespace pdf_test {

Page palette_page(int width, int height) {
    Page p;
    std::vector<uint8_t> table(256 * 3);
    for (int i = 0; i < 256; ++i) {
        table[size_t(i) * 3] = uint8_t(i);
        table[size_t(i) * 3 + 1] = uint8_t(255 - i);
        table[size_t(i) * 3 + 2] = uint8_t((i * 7) & 0xFF);
    }
    p.header = RstHeader(width, height, 8, 1, rst_color_type_gray());
    p.header.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256, table.data()));
    p.stride = width;
    p.pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Blocks of 8 by 8 pixels step through the palette by 16 and wrap at 256: at x = 64, y
            // = 64 the sum is 16, and 16 * 16 becomes index 0.
            p.pixels[size_t(y) * width + x] = uint8_t((x / 8 + y / 8) * 16);
        }
    }
    return p;
}

MixedPages mixed_pages(bool thumbnails, const std::vector<int>& only) {
    MixedPages m;
    m.pages = {rgb_page(400, 300), gray_page(300, 400), bilevel_page(400, 300, false),
               bilevel_page(300, 400, true), gray_page(320, 240)};
    m.options = {
        RstWritePDFOption(4, 200, true, 75, 3, 0), RstWritePDFOption(4, 300, true, 75, 3, 90),
        RstWritePDFOption(3, 300, true, 75, 3, 0), RstWritePDFOption(0, 200, true, 75, 3, 0),
        RstWritePDFOption(0, 300, true, 75, 3, 0)};
    // The gray JPEG page on A4 with its image 10 and 20 mm in.
    m.options[1].media_width = 21000;
    m.options[1].media_height = 29700;
    m.options[1].left = 1000;
    m.options[1].top = 2000;
    for (size_t i = 0; i < m.options.size(); ++i) {
        bool keep = thumbnails;
        // A non-empty list decides alone, whatever the flag says: {1} gives page 1 a thumbnail and
        // no other page.
        if (!only.empty()) {
            keep = false;
            for (int k : only) {
                keep = keep || size_t(k) == i;
            }
        }
        m.options[i].thumbnail = keep;
    }
    return m;
}

Written write_pages(const MixedPages& pages, bool linearise, const RstPDFInfo* info) {
    Written w;
    // Set before the manager is created and reset after its release, so the document's whole life
    // runs under the fixed clock.
    RstWritePDFManager::set_clock(&fixed_time);
    MemoryOutputStorage storage;
    RstWritePDFManager* manager = RstWritePDFManager::create(&storage, info, linearise);
    for (size_t i = 0; i < pages.pages.size(); ++i) {
        // A page that fails is not counted, but the remaining ones are still tried.
        w.pages += write_page(manager, pages.pages[i], &pages.options[i]) ? 1 : 0;
    }
    w.complete = manager->close();
    w.status = RstWriteMultiPageManager::release(manager);
    RstWritePDFManager::set_clock(nullptr);
    w.bytes = storage_bytes(storage);
    return w;
}

std::map<int, std::string> objects_of(const std::string& pdf) {
    std::map<int, std::string> objects;
    size_t at = 0;
    while (at < pdf.size()) {
        size_t line = at;
        size_t p = line;
        while (p < pdf.size() && std::isdigit(static_cast<unsigned char>(pdf[p]))) {
            ++p;
        }
        // Headers count only at the start of a line; cross-reference entries also begin with
        // digits but fail this match.
        if (p > line && pdf.compare(p, 7, " 0 obj\n") == 0) {
            const size_t end = pdf.find("endobj\n", p);
            if (end == std::string::npos) {
                break;
            }
            objects[std::stoi(pdf.substr(line, p - line))] = pdf.substr(line, end + 7 - line);
            // Jumping past the whole object keeps digits at line starts inside its stream from
            // being read as headers.
            at = end + 7;
            continue;
        }
        const size_t next = pdf.find('\n', at);
        if (next == std::string::npos) {
            break;
        }
        at = next + 1;
    }
    return objects;
}

std::string masked(const std::string& object) {
    const size_t data = object.find("stream\n");
    const size_t head_end = data == std::string::npos ? object.size() : data;
    std::string out;
    size_t i = 0;
    while (i < head_end) {
        // A digit run counts only when no letter or digit precedes it, so the 1 in "/F1" is never
        // masked.
        if (std::isdigit(static_cast<unsigned char>(object[i])) &&
            (i == 0 || !std::isalnum(static_cast<unsigned char>(object[i - 1])))) {
            size_t j = i;
            while (j < head_end && std::isdigit(static_cast<unsigned char>(object[j]))) {
                ++j;
            }
            // "/Length 12 0 R" becomes "/Length N 0 R", while "/Width 400" keeps its number.
            if (object.compare(j, 4, " 0 R") == 0 || object.compare(j, 6, " 0 obj") == 0) {
                out += 'N';
                i = j;
                continue;
            }
            out.append(object, i, j - i);
            i = j;
            continue;
        }
        out += object[i++];
    }
    out.append(object, head_end, std::string::npos);
    return out;
}

} // namespace pdf_test
