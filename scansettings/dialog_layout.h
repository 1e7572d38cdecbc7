// How the settings dialog closes the gap of its hidden scan-source row: every
// control below moves up into the place of the one above it, by rectangles.
#pragma once

#include <map>

struct CtrlRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int bottom() const { return y + height; }
    bool operator==(const CtrlRect&) const = default;
};

struct DialogLayout {
    std::map<int, CtrlRect> controls; // by control id
    int clientWidth = 0;
    int clientHeight = 0;
};

// The layout after hiding label 1000 and list 1001; every rectangle is taken
// from `before`, ahead of any move. Controls missing from `before` count as
// empty rectangles.
DialogLayout CloseScanSourceGap(const DialogLayout& before);
