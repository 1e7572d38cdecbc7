/*
 * Collects object offsets and page references in memory, then writes each as a line or a reference
 * once the document is laid out. An entry may be added early and get its real offset later through
 * set_offset, which must happen before output.
 */
#include "imaging/pdf/pdf_xref_table.h"

#include <algorithm>

#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdf/pdf_text.h"

void pdf_xref_table::add(int offset, int number, int generation, char type) {
    entries_.push_back({generation, type, offset, number});
}

bool pdf_xref_table::set_offset(int number, int offset) {
    for (entry& e : entries_) {
        if (e.number == number) {
            e.offset = offset;
            return true;
        }
    }
    return false;
}

bool pdf_xref_table::output(OutputStorage* storage) {
    // Entries with equal numbers keep their order. The sort changes entries_ itself, so a later
    // truncate counts in sorted order.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const entry& a, const entry& b) { return a.number < b.number; });
    RstPDFText line;
    for (const entry& e : entries_) {
        line.clear();
        // 10 + 1 + 5 + 1 + 1 + 2 = 20 bytes: offset 15, generation 0 gives "0000000015 00000 n"
        // with a space and a newline.
        line.padded(e.offset, 10).add(' ').padded(e.generation, 5).add(' ').add(e.type).add(" \n");
        const std::string& s = line.str();
        if (storage->write(s.data(), int(s.size())) != int(s.size())) {
            rst_report(RST_E_IO, "pdf_xref_table::output");
            return false;
        }
    }
    return true;
}

bool pdf_kid_table::output(OutputStorage* storage) {
    RstPDFText text;
    for (const kid& k : kids_) {
        text.clear();
        text.number(k.number).add(' ').number(k.generation).add(" R ");
        const std::string& s = text.str();
        if (storage->write(s.data(), int(s.size())) != int(s.size())) {
            rst_report(RST_E_IO, "pdf_kid_table::output");
            return false;
        }
    }
    return true;
}
