// The page tree read into page records with their inherited attributes, and
// the set-up of a page's box and Rotate before its content is interpreted.
#pragma once

#include <cstdint>

struct PdfObject;

struct PdfPage {
    int number = 0;
    PdfObject* contents = nullptr; // raw
    PdfObject* thumb = nullptr;    // raw
    PdfObject* resources = nullptr;
    PdfObject* annots = nullptr;
    float media_box[4] = {};
    float crop_box[4] = {};
    bool has_media_box = false;
    bool has_crop_box = false;
    int rotate = -1; // as written, -1 when absent
    PdfPage* next = nullptr;
};

// Page nodes nested deeper than this fail with 1.
constexpr int kPdfPageTreeDepth = 256;

// Reads the tree below the Root's Pages; the page count.
int pdf_read_page_tree();
// The page record, null when the tree holds no such page.
PdfPage* pdf_find_page(int number);
void pdf_forget_pages();

// The page box and Rotate of a page; starts the page's node list.
void pdf_page_set_up(const PdfPage* page);
