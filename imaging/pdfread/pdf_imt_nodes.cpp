/*
 * Keeps one module-wide singly linked list of word records for a page. The header call clears the
 * old list and starts a new one, objects are then appended in order, and the end node closes it
 * with a count taken from the running object total.
 */
#include "imaging/pdfread/pdf_imt_nodes.h"

#include <cstring>
#include <new>

#include "imaging/pdfread/pdf_failure.h"

namespace {

PdfImtNode* g_head = nullptr;
PdfImtNode* g_tail = nullptr;
int g_objects = 0;

PdfImtNode* append(int words) {
    auto* n = new (std::nothrow) PdfImtNode();
    if (!n) {
        pdf_fail_hard(PDF_E_MEMORY);
    }
    n->word_count = words;
    // Appending through the tail keeps the nodes in call order; an empty list has no tail, so the
    // node becomes the head as well.
    if (g_tail) {
        g_tail->next = n;
    } else {
        g_head = n;
    }
    g_tail = n;
    return n;
}

} // namespace

PdfImtNode* pdf_imt_head() {
    return g_head;
}

int pdf_imt_object_count() {
    return g_objects;
}

void pdf_imt_free() {
    while (g_head) {
        PdfImtNode* next = g_head->next;
        delete g_head;
        g_head = next;
    }
    g_tail = nullptr;
    g_objects = 0;
}

void pdf_imt_header_node(uint32_t x_dim, uint32_t y_dim, int32_t rotate) {
    pdf_imt_free();
    PdfImtNode* n = append(kImtHeaderWords);
    n->words[0] = kImtMagic;
    n->words[1] = kImtVersion;
    n->words[IMT_X_DIM] = x_dim;
    n->words[IMT_Y_DIM] = y_dim;
    n->words[IMT_X_RES] = 600;
    n->words[IMT_Y_RES] = 600;
    n->words[6] = 1;
    n->words[IMT_ROTATE] = uint32_t(rotate);
}

PdfImtNode* pdf_imt_append_object() {
    PdfImtNode* n = append(kImtObjectWords);
    ++g_objects;
    return n;
}

void pdf_imt_end_node() {
    PdfImtNode* n = append(kImtEndWords);
    n->words[0] = kImtEnd;
    // One more than the objects appended: three objects give 4.
    n->words[1] = uint32_t(g_objects + 1);
}

float pdf_imt_float(uint32_t word) {
    float f;
    // Copies the bits without converting the number: 0x3f800000 becomes 1.0.
    std::memcpy(&f, &word, sizeof f);
    return f;
}

uint32_t pdf_imt_word(float value) {
    uint32_t w;
    std::memcpy(&w, &value, sizeof w);
    return w;
}
