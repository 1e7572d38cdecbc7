/*
 * Flattens the page tree into a linked list of page records in document order, then indexes the
 * list by page number. The walk hands each node a copy of the attributes gathered above it, and a
 * node without Kids becomes a page holding whatever it ended up with. The records and the index
 * live in the arena that is current during the read, and static pointers refer to them, so
 * pdf_forget_pages has to run before those pointers outlive that arena. pdf_page_set_up later
 * turns one record into the box and Rotate given to the device.
 */
#include "imaging/pdfread/pdf_page_tree.h"

#include <algorithm>
#include <unordered_set>

#include "imaging/pdfread/pdf_content.h"
#include "imaging/pdfread/pdf_failure.h"
#include "imaging/pdfread/pdf_object.h"
#include "imaging/pdfread/pdf_pool.h"
#include "imaging/pdfread/pdf_xref.h"

namespace {

PdfPage* g_pages = nullptr;
PdfPage* g_last = nullptr;
int g_count = 0;
PdfPage** g_index = nullptr; // by number - 1, once the tree is read

struct Attributes {
    PdfObject* resources = nullptr;
    PdfObject* annots = nullptr;
    float media[4] = {};
    float crop[4] = {};
    bool has_media = false;
    bool has_crop = false;
    // As in PdfPage, -1 stands for no Rotate met so far.
    int rotate = -1;
};

void read_box(PdfObject* v, float* out, bool& present) {
    // An absent box leaves out and present alone, which is how the value from the parent node
    // survives.
    if (!v) {
        return;
    }
    if (v->kind != PDF_ARRAY || pdf_count(v) != 4) {
        pdf_fail(PDF_E_KIND);
    }
    pdf_numbers(v, 4, out);
    present = true;
}

// Overwrites just the attributes the node itself has; what it lacks keeps the inherited value.
// Boxes are replaced whole, never merged with the parent's.
void read_attributes(PdfObject* node, Attributes& a) {
    if (PdfObject* r = pdf_dict_get(node, "Resources")) {
        if (r->kind != PDF_DICTIONARY) {
            pdf_fail(PDF_E_KIND);
        }
        a.resources = r;
    }
    read_box(pdf_dict_get(node, "MediaBox"), a.media, a.has_media);
    read_box(pdf_dict_get(node, "CropBox"), a.crop, a.has_crop);
    if (PdfObject* r = pdf_dict_get(node, "Rotate")) {
        if (r->kind != PDF_INTEGER) {
            pdf_fail(PDF_E_KIND);
        }
        a.rotate = r->integer;
    }
    if (PdfObject* an = pdf_dict_get(node, "Annots")) {
        if (an->kind != PDF_ARRAY) {
            pdf_fail(PDF_E_KIND);
        }
        a.annots = an;
    }
}

struct Walk {
    // Holds object numbers alone; kids written directly in the array are not recorded.
    std::unordered_set<int32_t> seen; // page nodes met through references
};

// Takes the attributes by value, so what one kid overrides is not seen by its siblings. Depth
// starts at 1 for the kids of the top node, and the limit bounds the recursion even where nodes
// are direct objects that the seen set does not track.
void visit(Walk& walk, PdfObject* node, Attributes inherited, int depth) {
    if (depth > kPdfPageTreeDepth) {
        pdf_fail(PDF_E_SYNTAX);
    }
    read_attributes(node, inherited);
    PdfObject* kids = pdf_dict_get(node, "Kids");
    if (!kids) {
        // Keeps the increment below from overflowing.
        if (g_count == INT32_MAX) {
            pdf_fail(PDF_E_RANGE);
        }
        PdfPage* p = pdf_new<PdfPage>();
        p->number = ++g_count;
        // Left unresolved, so reading the tree does not load page content or thumbnails.
        p->contents = pdf_dict_get_raw(node, "Contents");
        p->thumb = pdf_dict_get_raw(node, "Thumb");
        p->resources = inherited.resources;
        p->annots = inherited.annots;
        std::copy(inherited.media, inherited.media + 4, p->media_box);
        std::copy(inherited.crop, inherited.crop + 4, p->crop_box);
        p->has_media_box = inherited.has_media;
        p->has_crop_box = inherited.has_crop;
        p->rotate = inherited.rotate;
        if (g_last) {
            g_last->next = p;
        } else {
            g_pages = p;
        }
        g_last = p;
        return;
    }
    if (kids->kind != PDF_ARRAY) {
        // A node whose Kids is not an array adds no pages and is no error.
        return;
    }
    for (PdfEntry* e = kids->entries; e; e = e->next) {
        // If node 2 lists 3 and node 3 lists 2 again, the second insert of 2 reports a duplicate
        // and the walk stops.
        if (e->value->kind == PDF_REFERENCE && !walk.seen.insert(e->value->integer).second) {
            pdf_fail(PDF_E_SYNTAX); // a node met twice: a cycle or a shared kid
        }
        PdfObject* kid = pdf_deref(e->value);
        if (!kid || kid->kind != PDF_DICTIONARY) {
            pdf_fail(PDF_E_KIND);
        }
        visit(walk, kid, inherited, depth + 1);
    }
}

} // namespace

// Drops the pointers without freeing anything; the memory goes with its arena.
void pdf_forget_pages() {
    g_pages = g_last = nullptr;
    g_count = 0;
    g_index = nullptr;
}

int pdf_read_page_tree() {
    pdf_forget_pages();
    PdfObject* root = pdf_resolve(pdf_trailer().root);
    if (!root || root->kind != PDF_DICTIONARY) {
        pdf_fail(PDF_E_KIND);
    }
    PdfObject* pages_raw = pdf_dict_get_raw(root, "Pages");
    if (!pages_raw) {
        pdf_fail(PDF_E_MISSING);
    }
    Walk walk;
    if (pages_raw->kind == PDF_REFERENCE) {
        // Recorded up front so that a kid pointing back to the top node counts as met.
        walk.seen.insert(pages_raw->integer);
    }
    PdfObject* pages = pdf_deref(pages_raw);
    if (!pages || pages->kind != PDF_DICTIONARY) {
        pdf_fail(PDF_E_KIND);
    }
    Attributes defaults;
    read_attributes(pages, defaults);
    PdfObject* kids = pdf_dict_get(pages, "Kids");
    // The top node must have Kids, whereas visit takes a node without them for a page; hence the
    // loop here instead of a call to visit.
    if (!kids) {
        pdf_fail(PDF_E_MISSING);
    }
    if (kids->kind == PDF_ARRAY) {
        for (PdfEntry* e = kids->entries; e; e = e->next) {
            if (e->value->kind == PDF_REFERENCE && !walk.seen.insert(e->value->integer).second) {
                pdf_fail(PDF_E_SYNTAX);
            }
            PdfObject* kid = pdf_deref(e->value);
            if (!kid || kid->kind != PDF_DICTIONARY) {
                pdf_fail(PDF_E_KIND);
            }
            visit(walk, kid, defaults, 1);
        }
    }
    // A document kept between page opens finds each page at once.
    g_index = pdf_new_array<PdfPage*>(size_t(g_count));
    for (PdfPage* p = g_pages; p; p = p->next) {
        // Numbers run from 1 to g_count without gaps, so each slot of the index gets filled.
        g_index[p->number - 1] = p;
    }
    return g_count;
}

PdfPage* pdf_find_page(int number) {
    return g_index && number >= 1 && number <= g_count ? g_index[number - 1] : nullptr;
}

void pdf_page_set_up(const PdfPage* page) {
    if (!page->has_media_box) {
        pdf_fail(PDF_E_MISSING);
    }
    float box[4];
    std::copy(page->media_box, page->media_box + 4, box);
    // The visible box is the overlap of both: media 0 0 612 792 with crop 10 -5 600 800 gives 10 0
    // 600 792.
    if (page->has_crop_box) {
        box[0] = std::max(box[0], page->crop_box[0]);
        box[1] = std::max(box[1], page->crop_box[1]);
        box[2] = std::min(box[2], page->crop_box[2]);
        box[3] = std::min(box[3], page->crop_box[3]);
    }
    // Written as negated comparisons so that a NaN fails too. Corners are not swapped, so a box
    // given with its larger corner first also ends here.
    if (!(box[0] < box[2]) || !(box[1] < box[3])) {
        pdf_fail(PDF_E_RANGE);
    }
    if (page->rotate >= 0 || page->rotate != -1) {
        int r = page->rotate % 360;
        // The remainder of a negative number is negative in C++: -90 becomes 270 and passes. The
        // result serves the check alone; the device gets Rotate as written.
        if (r < 0) {
            r += 360;
        }
        if (r % 90 != 0) {
            pdf_fail(PDF_E_ROTATE);
        }
    }
    pdf_device_set_up(box, page->rotate);
}
