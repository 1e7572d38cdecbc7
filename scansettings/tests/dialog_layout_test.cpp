/*
 * Checks the rectangle arithmetic of CloseScanSourceGap on a plain table of control ids and
 * positions, without opening a window. One fixed layout goes through the function, and the result
 * is compared with the untouched input. The rows are compared with rectangles from the input, the
 * lower controls with fixed numbers.
 */
#include <gtest/gtest.h>

#include "scansettings/dialog_layout.h"

namespace {

// Dialog 129 as its resource lays it out, in dialog units.
DialogLayout Resource() {
    DialogLayout l;
    l.controls = {{1000, {7, 9, 76, 10}},    {1001, {84, 7, 132, 13}},  {1002, {7, 24, 75, 10}},
                  {1003, {84, 22, 132, 13}}, {1004, {7, 39, 75, 10}},   {1005, {84, 37, 132, 13}},
                  {1006, {7, 54, 76, 10}},   {1007, {84, 52, 132, 13}}, {1008, {7, 68, 76, 11}},
                  {1009, {84, 67, 132, 12}}, {3, {162, 80, 54, 14}},    {1010, {7, 95, 209, 11}},
                  {5, {7, 109, 47, 14}},     {1, {62, 109, 46, 14}},    {2, {116, 109, 46, 14}},
                  {4, {170, 109, 46, 14}}};
    l.clientWidth = 223;
    l.clientHeight = 130;
    return l;
}

TEST(DialogLayout, RowsMoveUpIntoTheFormerRectangles) {
    const DialogLayout before = Resource();
    const DialogLayout after = CloseScanSourceGap(before);
    auto& a = after.controls;
    auto& b = before.controls;
    // Each pair is the control that moves and the control whose old rectangle it takes, size
    // included: 1008 ends up at {7, 54, 76, 10} and so shrinks from height 11 to 10.
    const int moves[][2] = {{1008, 1006}, {1009, 1007}, {1006, 1004}, {1007, 1005},
                            {1004, 1002}, {1005, 1003}, {1002, 1000}, {1003, 1001}};
    for (const auto& m : moves)
        EXPECT_EQ(a.at(m[0]), b.at(m[1])) << m[0] << " takes " << m[1];
    // Browse: the new edit bottom (52 + 13) plus the former gap (80 - 79).
    EXPECT_EQ(a.at(3), (CtrlRect{162, 66, 54, 14}));
    // There is no single shift for the lower part: 1010 rises by 15, from 95 to 80, which is
    // Browse's new bottom edge (66 + 14), while the button row rises by 14, from 109 to 95.
    EXPECT_EQ(a.at(1010), (CtrlRect{7, 80, 209, 11}));
    EXPECT_EQ(a.at(5), (CtrlRect{7, 95, 47, 14}));
    EXPECT_EQ(a.at(1), (CtrlRect{62, 95, 46, 14}));
    EXPECT_EQ(a.at(2), (CtrlRect{116, 95, 46, 14}));
    EXPECT_EQ(a.at(4), (CtrlRect{170, 95, 46, 14}));
    EXPECT_EQ(after.clientWidth, 223);
    // The window loses the height of 1001, the taller control of the hidden row (13 against 10).
    EXPECT_EQ(after.clientHeight, 130 - 13);
    // The hidden row itself is left where it was.
    EXPECT_EQ(a.at(1000), b.at(1000));
    EXPECT_EQ(a.at(1001), b.at(1001));
}

} // namespace
