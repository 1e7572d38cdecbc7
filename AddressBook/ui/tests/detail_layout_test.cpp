// Where the detail pane's fields go: the columns' widths by the pane's
// width, rows one under another, the separator before the third pair, and
// the scroll range.
#include <gtest/gtest.h>

#include "AddressBook/ui/detail_layout.h"

namespace {

// Every field one line of 17 pixels, or lines[i] lines.
std::function<int(size_t, int, int)> Heights(std::vector<int> lines = {}) {
    return [lines](size_t i, int, int min) {
        const int n = i < lines.size() ? lines[i] : 1;
        return std::max(n * 17, min);
    };
}

TEST(DetailLayout, ColumnWidthsFollowThePane) {
    const struct {
        int pane, label, value_x, value_width;
    } cases[] = {
        {400, 112, 127, 263}, {1000, 292, 307, 683}, {25, 0, 15, 0}, // (750 - 750) / 100
        {24, 0, 15, 0}, // -30 / 100 is 0; the value column -1 becomes 0
        {10, 0, 15, 0}, // -450 / 100 is -4: 0, not the toolkit's default
        {0, 0, 15, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pane);
        EXPECT_EQ(DetailLabelWidth(c.pane), c.label);
        EXPECT_EQ(DetailValueWidth(c.pane), c.value_width);
        const CDetailLayout l = LayOutDetails(c.pane, 2, Heights());
        EXPECT_EQ(l.m_Fields[0], (CDetailRect{10, 10, c.label, 17}));
        EXPECT_EQ(l.m_Fields[1], (CDetailRect{c.value_x, 10, c.value_width, 17}));
    }
}

TEST(DetailLayout, RowsTheSeparatorAndTheScrollRange) {
    // Two pairs: no separator line.
    CDetailLayout two = LayOutDetails(400, 4, Heights());
    EXPECT_FALSE(two.m_bSeparatorPlaced);
    EXPECT_EQ(two.m_Separator, (CDetailRect{0, 0, 1, 1}));
    EXPECT_EQ(two.m_Fields[2].y, 10 + 17 + 5);
    EXPECT_EQ(two.m_nScrollHeight, 2 * (17 + 5) + 10);

    // Three pairs: the separator between the second and the third row,
    // then 11 pixels down.
    CDetailLayout three = LayOutDetails(400, 6, Heights());
    ASSERT_TRUE(three.m_bSeparatorPlaced);
    EXPECT_EQ(three.m_Separator, (CDetailRect{10, 54, 380, 1}));
    EXPECT_EQ(three.m_Fields[4].y, 65);
    EXPECT_EQ(three.m_Fields[5].y, 65);
    EXPECT_EQ(three.m_nScrollWidth, 400);
    EXPECT_EQ(three.m_nScrollHeight, 65 + 17 + 5);

    // No texts: the range is W x 10.
    const CDetailLayout none = LayOutDetails(300, 0, Heights());
    EXPECT_EQ(none.m_nScrollWidth, 300);
    EXPECT_EQ(none.m_nScrollHeight, 10);
}

TEST(DetailLayout, LabelAndValueShareTheTallerHeight) {
    // A three-line label beside a one-line value, then a one-line label
    // beside a four-line value.
    const CDetailLayout l = LayOutDetails(400, 4, Heights({3, 1, 1, 4}));
    EXPECT_EQ(l.m_Fields[0].height, 51);
    EXPECT_EQ(l.m_Fields[1].height, 51) << "the value at least as high as its label";
    EXPECT_EQ(l.m_Fields[2].height, 68) << "the label as high as a taller value";
    EXPECT_EQ(l.m_Fields[3].height, 68);
    EXPECT_EQ(l.m_Fields[2].y, 10 + 51 + 5);
    // An odd last text is a label without a value.
    const CDetailLayout odd = LayOutDetails(400, 3, Heights());
    EXPECT_EQ(odd.m_Fields.size(), 3u);
    EXPECT_EQ(odd.m_Fields[2].x, 10);
}

} // namespace
