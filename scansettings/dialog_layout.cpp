#include "scansettings/dialog_layout.h"

DialogLayout CloseScanSourceGap(const DialogLayout& before) {
    auto old = [&](int id) {
        auto it = before.controls.find(id);
        return it == before.controls.end() ? CtrlRect{} : it->second;
    };
    DialogLayout after = before;
    auto& c = after.controls;
    // Each row takes the rectangle of the row above it.
    constexpr int kMoves[][2] = {{1008, 1006}, {1009, 1007}, {1006, 1004}, {1007, 1005},
                                 {1004, 1002}, {1005, 1003}, {1002, 1000}, {1003, 1001}};
    for (const auto& m : kMoves)
        c[m[0]] = old(m[1]);
    // Browse keeps its distance below the folder edit.
    c[3] = old(3);
    c[3].y = c[1009].bottom() + (old(3).y - old(1009).bottom());
    c[1010] = old(1010);
    c[1010].y = old(3).y;
    c[5] = old(5);
    c[5].y = old(1010).y;
    for (int id : {1, 2, 4}) {
        c[id] = old(id);
        c[id].y = c[5].y;
    }
    after.clientHeight = before.clientHeight - old(1001).height;
    return after;
}
