/*
 * Computes where the detail pane's fields go without touching a window. LayOutDetails walks the
 * texts in label and value pairs, asks the caller for heights and moves down by the taller field
 * of each row.
 */
#include "AddressBook/ui/detail_layout.h"

#include <algorithm>

namespace {

constexpr int kMargin = 10;   // left edge and first row
constexpr int kColumnGap = 5; // between label and value
constexpr int kRowGap = 5;

} // namespace

int DetailLabelWidth(int pane_width) {
    // A pane of 400 gives (12000 - 750) / 100 = 112; at 25 or less the result is 0.
    return std::max(0, (pane_width * 30 - 750) / 100);
}

int DetailValueWidth(int pane_width) {
    // For 400 this is 400 - 112 - 25 = 263. The 25 covers the left margin, the column gap and 10
    // pixels free on the right.
    return std::max(0, pane_width - DetailLabelWidth(pane_width) - 25);
}

CDetailLayout LayOutDetails(int pane_width, size_t texts,
                            const std::function<int(size_t, int, int)>& height) {
    CDetailLayout out;
    out.m_Fields.resize(texts);
    out.m_Separator = {0, 0, 1, 1};
    const int label_width = DetailLabelWidth(pane_width);
    const int value_width = DetailValueWidth(pane_width);
    int y = kMargin;
    for (size_t label = 0; label < texts; label += 2) {
        // Index 4 is the third pair's label. The line takes 1 pixel and leaves 10 below it.
        if (label == 4) {
            out.m_Separator = {kMargin, y, std::max(0, pane_width - 20), 1};
            out.m_bSeparatorPlaced = true;
            y += 11;
        }
        CDetailRect& l = out.m_Fields[label];
        l = {kMargin, y, label_width, height(label, label_width, 0)};
        if (label + 1 < texts) {
            CDetailRect& v = out.m_Fields[label + 1];
            // The label's height is the minimum for the value, and the label then grows to match,
            // so both fields of a row end up equally high.
            v = {kMargin + label_width + kColumnGap, y, value_width,
                 height(label + 1, value_width, l.height)};
            if (v.height > l.height)
                l.height = v.height;
        }
        y = l.y + l.height + kRowGap;
    }
    out.m_nScrollWidth = pane_width;
    out.m_nScrollHeight = texts == 0 ? 10 : y;
    return out;
}
