// Dependency removal: the connected components of a candidate text mask
// that belong to their surroundings rather than stand out from them go.
// A component whose outer contour has much the grey of the component
// itself goes in either mode; the strict mode also drops specks, components
// without contour, and large components that are filled or have no frame
// or table lines (their projection profiles show none).
#pragma once

#include <cstdint>

#include "imaging/core/node.h"

struct RstYorveParam;
struct RstProjectionData;

struct RstRemoveDependency {
    // `image`: 8 bits, 1 sample, the grey values; `mask`: 1 bit, 1 sample of
    // the image's size; both sample format 0, packed lines, no colormap
    // (else -3). `strict` 1 needs `param` and `found` (else -2, as for a
    // null input); `found` then tells whether a component is left. The
    // result: packed 1-bit lines, reversed gray. Text
    // "RstRemoveDependency::create()".
    static RstRoot* create(RstRoot* image, RstRoot* mask, int strict, const RstYorveParam* param,
                           bool* found);

    // The profile test of a large sparse component: true (kept) when its
    // profiles show vertical lines in both halves and at least one
    // horizontal line, or horizontal lines in both halves and at least one
    // vertical line; a line is a window of tan 5 degrees times the other
    // side whose sum exceeds that side.
    static bool frame_like(const RstProjectionData& profile);
};
