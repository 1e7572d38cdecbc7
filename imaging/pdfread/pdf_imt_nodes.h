// The node list of an interpreted page: a header node, one object node per
// placed image, mask or thumbnail, and an end node; 32-bit words laid out as
// the IMT stream's header, object records and page end. Heap memory, one
// block per node, kept until the reader closes.
#pragma once

#include <cstdint>

constexpr uint32_t kImtMagic = 0x746d692e; // ".imt"
constexpr uint32_t kImtVersion = 0x10000;
constexpr uint32_t kImtEnd = 0xdeadfeed;
constexpr int kImtHeaderWords = 8; // the IMT header's 7 and the page's Rotate
constexpr int kImtObjectWords = 24;
constexpr int kImtEndWords = 2;

// Words of an object record.
enum ImtWord : int {
    IMT_OBJECT_TYPE = 0,
    IMT_W = 5,
    IMT_H = 6,
    IMT_ROW_BYTES = 7,
    IMT_COMPRESSION = 8,
    IMT_COLOR_SPACE = 9,
    IMT_SEP0 = 13,
    IMT_NUM_BYTES = 16,
    IMT_DATA_OFFSET = 17,
    IMT_CTM_A = 18,
    IMT_CTM_B = 19,
    IMT_CTM_C = 20,
    IMT_CTM_D = 21,
    IMT_CTM_E = 22,
    IMT_CTM_F = 23,
};

// Words of the header.
enum ImtHeaderWord : int {
    IMT_X_DIM = 2,
    IMT_Y_DIM = 3,
    IMT_X_RES = 4,
    IMT_Y_RES = 5,
    IMT_ROTATE = 7,
};

struct PdfImtNode {
    uint32_t words[kImtObjectWords] = {};
    int word_count = 0;
    PdfImtNode* next = nullptr;
};

// The list's first node, null before a page was set up.
PdfImtNode* pdf_imt_head();
int pdf_imt_object_count();
// Frees the list.
void pdf_imt_free();

// Starts a list with its header node (frees an earlier one).
void pdf_imt_header_node(uint32_t x_dim, uint32_t y_dim, int32_t rotate);
// Appends an object node (fails with 13 when the heap refuses it).
PdfImtNode* pdf_imt_append_object();
void pdf_imt_end_node();

float pdf_imt_float(uint32_t word);
uint32_t pdf_imt_word(float value);
