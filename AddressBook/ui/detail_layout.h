// Where the detail pane puts its fields: a label column and a value column
// over the pane's width, row by row, the separator line before the third
// pair. The heights come from the caller, who measures the texts in the
// fields' fonts.
#pragma once

#include <functional>
#include <vector>

struct CDetailRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const CDetailRect&) const = default;
};

struct CDetailLayout {
    std::vector<CDetailRect> m_Fields; // one per text, label and value alternating
    bool m_bSeparatorPlaced = false;   // the third pair moves it into place
    CDetailRect m_Separator;
    int m_nScrollWidth = 0; // the form's scroll range
    int m_nScrollHeight = 0;
};

// The label column's width for a pane W pixels wide, (W x 30 - 750) / 100,
// and the value column's, W - label - 25; never below 0 (a narrow pane
// shows empty columns, not the toolkit's default size).
int DetailLabelWidth(int pane_width);
int DetailValueWidth(int pane_width);

// height(index, width, min_height): the height field index needs for its
// text at that width, at least min_height.
CDetailLayout LayOutDetails(int pane_width, size_t texts,
                            const std::function<int(size_t, int, int)>& height);
