// The content interpreter: the graphics state at 600 dpi, the operator
// table and the image, mask and thumbnail nodes it places.
#pragma once

#include <cstdint>

struct PdfObject;

struct PdfOperator {
    const char* name;
    void (*handler)();
};

// The operator of a keyword, null when the table holds none.
const PdfOperator* pdf_find_operator(const char* name);
int pdf_operator_count();

enum PdfColorSpaceCode : int {
    PDF_CS_GRAY = 1,
    PDF_CS_RGB = 2,
    PDF_CS_CMYK = 4,
    PDF_CS_CALGRAY = 8,
    PDF_CS_CALRGB = 16,
    PDF_CS_LAB = 64,
    PDF_CS_ICC = 128,
    PDF_CS_SEPARATION = 256,
    PDF_CS_DEVICEN = 512,
    PDF_CS_INDEXED = 1024,
    PDF_CS_PATTERN = 2048,
};

struct PdfGraphicsState {
    uint8_t color[3] = {0, 0, 0};
    float m[6] = {};
    int space = PDF_CS_RGB;
};

constexpr int kPdfStateDepth = 20;
// 600/72 as the 32-bit float of the device space.
constexpr float kPdfDeviceScale = 8.333333f;

// Starts the device space of a page box (left, bottom, right, top) and its
// node list with the header node.
void pdf_device_set_up(const float box[4], int rotate);
PdfGraphicsState& pdf_graphics_state();
int pdf_state_level();

// The page's thumbnail node from its raw Thumb entry.
void pdf_thumbnail_node(PdfObject* thumb);
// Interprets the raw Contents entry.
void pdf_interpret_contents(PdfObject* contents);

// Colour-space resolution of an operand: the family code selected, or 0 when
// the family is not one of `allowed` (the caller decides what that means).
constexpr int kPdfAllowedSpaces = PDF_CS_GRAY | PDF_CS_RGB | PDF_CS_CMYK | PDF_CS_CALGRAY |
                                  PDF_CS_CALRGB | PDF_CS_LAB | PDF_CS_ICC;
int pdf_resolve_color_space(PdfObject* operand, int allowed);

// The text-object tolerance and the compatibility flag.
bool pdf_text_tolerance();
void pdf_set_text_tolerance(bool on);
bool pdf_compatibility();
void pdf_set_compatibility(bool on);
