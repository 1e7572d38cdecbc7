/*
 * Checks the header's small building blocks: line sizes, colormaps, color type objects and the
 * pointer holders that own shared or private data. Size, equality and fraction rules are tested
 * with short tables of inputs and results. Ownership is tested by counting: use_count() tells how
 * many holders share an object, and a Tracked object raises a counter when it is destroyed, so a
 * leak or an early delete shows as a wrong number.
 */
#include "imaging/core/bases.h"
#include "imaging/core/header.h"

#include <gtest/gtest.h>

namespace {

TEST(RawLineBytes, PacksBitsWithoutPadding) {
    struct Case {
        int width, bits, samples, bytes;
    } cases[] = {{9, 1, 1, 2},     {8, 1, 1, 1},   {17, 1, 1, 3}, {5, 4, 1, 3},
                 {100, 8, 3, 300}, {3, 16, 4, 24}, {0, 8, 1, 0}};
    for (const Case& c : cases) {
        RstHeader h(c.width, 1, c.bits, c.samples, rst_color_type_gray());
        EXPECT_EQ(h.raw_line_bytes(), c.bytes) << c.width << "x" << c.bits << "x" << c.samples;
    }
    // A negative width gives -1 instead of a size, so callers have to test for it before
    // allocating.
    EXPECT_EQ(rst_raw_line_bytes(-1, 8, 1), -1);
    EXPECT_EQ(rst_raw_line_bytes(INT32_MAX, 16, 4), (int64_t(INT32_MAX) * 64 + 7) / 8)
        << "computed in 64 bits, never wrapped";
}

TEST(Colormap, EqualityIgnoresBitsPastTheLastValue) {
    // 1 bit x 1 component x 3 entries: only the three high bits count.
    const uint8_t a[] = {0xA0};
    const uint8_t b[] = {0xBF};
    const uint8_t c[] = {0x20};
    // 0xA0 and 0xBF both begin with 101 and differ only in the unused low five bits; 0x20 begins
    // with 001.
    RstColormap ma(1, 1, 3, a), mb(1, 1, 3, b), mc(1, 1, 3, c);
    EXPECT_TRUE(ma == mb);
    EXPECT_FALSE(ma == mc);
    EXPECT_TRUE(ma == ma);

    const uint8_t rgb[] = {0, 0, 0, 255, 255, 255};
    RstColormap two(8, 3, 2, rgb), two_again(8, 3, 2, rgb), one(8, 3, 1, rgb);
    EXPECT_TRUE(two == two_again);
    EXPECT_FALSE(two == one) << "entry counts differ";
    // These six entries of one component use the very same six bytes as two entries of three, so
    // comparing the bytes alone would call them equal.
    EXPECT_FALSE(RstColormap(8, 1, 6, rgb) == two) << "component counts differ";
}

TEST(ColorTypes, PredicatesAndIdentity) {
    EXPECT_TRUE(rst_color_type_lstar()->is_gray());
    EXPECT_TRUE(rst_color_type_lstar()->is_lstar());
    // Reversed gray does not count as gray, so code that handles both has to ask both predicates.
    EXPECT_FALSE(rst_color_type_gray_reverse()->is_gray());
    EXPECT_TRUE(rst_color_type_gray_reverse()->is_gray_reverse());
    EXPECT_TRUE(rst_color_type_icclab()->is_lab());
    EXPECT_TRUE(rst_color_type_itulab()->is_lab());
    // Both answer is_lab(), yet they are separate objects; since each type has one object,
    // comparing pointers tells them apart.
    EXPECT_NE(rst_color_type_icclab(), rst_color_type_itulab());
    EXPECT_EQ(rst_color_type_hsl(), RstHSLColorType::instance());
    EXPECT_EQ(rst_color_type_gray(), rst_color_type_gray()) << "one object per type";

    struct Case {
        const RstColorType* type;
        int channels;
    } cases[] = {{rst_color_type_none(), 0}, {rst_color_type_gray(), 1},
                 {rst_color_type_rgb(), 3},  {rst_color_type_cmy(), 3},
                 {rst_color_type_cmyk(), 4}, {rst_color_type_ycbcr(), 3},
                 {rst_color_type_hsl(), 3},  {rst_color_type_itulab(), 3}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.type->channels(), c.channels);
    }
    const RstColorType* none = rst_color_type_none();
    EXPECT_FALSE(none->is_gray() || none->is_rgb() || none->is_lab() || none->is_cmyk());
}

TEST(Header, CopiesShareTheColormap) {
    RstHeader h(4, 4, 8, 1, rst_color_type_rgb());
    // The holder takes over the new colormap and counts as its first user.
    h.colormap = RstCountedPtr<RstColormap>(new RstColormap(8, 3, 256));
    EXPECT_EQ(h.colormap.use_count(), 1);
    {
        RstHeader copy(h);
        EXPECT_EQ(copy.colormap.get(), h.colormap.get());
        EXPECT_EQ(h.colormap.use_count(), 2);
        RstHeader assigned;
        assigned = h;
        EXPECT_EQ(h.colormap.use_count(), 3);
        EXPECT_EQ(assigned.color_type, rst_color_type_rgb());
    }
    // Both copies ended with the block, and each gave up its share without deleting the colormap.
    EXPECT_EQ(h.colormap.use_count(), 1);
    RstHeader& self = h;
    // Letting go of the old colormap before taking the new one would delete it here, as the header
    // is its only holder.
    h = self;
    EXPECT_EQ(h.colormap.use_count(), 1) << "self-assignment keeps the count";
}

// Counts destructions so that holder tests can see when an object goes.
struct Tracked : RstPrivateHeader {
    // The counter belongs to the test and must outlive the object, whose destructor writes to it.
    explicit Tracked(int* deaths) : deaths(deaths) {}
    ~Tracked() override { ++*deaths; }
    int* deaths;
};

TEST(CountedPtr, LastHolderDeletes) {
    int deaths = 0;
    // The holder itself lives on the heap so that the test can end it at a chosen point.
    auto* first = new RstCountedPtr<Tracked>(new Tracked(&deaths));
    RstCountedPtr<Tracked> second(*first);
    EXPECT_EQ(second.use_count(), 2);
    delete first;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(second.use_count(), 1);

    // Assigning a holder that already shares the object keeps it alive.
    RstCountedPtr<Tracked> third(second);
    second = third;
    EXPECT_EQ(deaths, 0);
    EXPECT_EQ(third.use_count(), 2);

    RstCountedPtr<Tracked> other(new Tracked(&deaths));
    // After the swap third is the only holder of the second object, while other shares the first
    // with second. Emptying third thus deletes one object; resetting second deletes none, and
    // resetting other deletes the last.
    other.swap(third);
    third = RstCountedPtr<Tracked>();
    EXPECT_EQ(deaths, 1) << "the swapped-out object had one holder";
    second.reset();
    EXPECT_EQ(deaths, 1);
    other.reset();
    EXPECT_EQ(deaths, 2);
    EXPECT_TRUE(other.is_null());
}

TEST(OwnerPtrs, AssignFromEmptyDeletesTheTargetsObject) {
    int deaths = 0;
    RstOwnerPtr<Tracked> target(new Tracked(&deaths));
    RstOwnerPtr<Tracked> empty;
    // Moving from an empty pointer still replaces the target's content, so the old object is
    // deleted and not kept.
    target = std::move(empty);
    EXPECT_EQ(deaths, 1);
    EXPECT_FALSE(target);

    RstPrivateHeaderPtr header(new Tracked(&deaths));
    RstPrivateHeaderPtr moved(std::move(header));
    EXPECT_EQ(header.get(), nullptr);
    moved.reset();
    EXPECT_EQ(deaths, 2);
    RstPrivateHeader::release(nullptr);

    RstOwnedPtrVector<Tracked> owned;
    owned.push_back(new Tracked(&deaths));
    // A null entry is allowed, and clear() passes over it: two objects die, which takes the count
    // from 2 to 4.
    owned.push_back(nullptr);
    owned.push_back(new Tracked(&deaths));
    owned.clear();
    EXPECT_EQ(deaths, 4);
    EXPECT_TRUE(owned.empty());
}

TEST(Rational, Reduce) {
    struct Case {
        // Zero over anything, even over zero, becomes 0/1, and a nonzero number over zero becomes
        // 1/0. Otherwise both parts are divided by their greatest common divisor, 4 for 12/8. The
        // last case needs unsigned arithmetic, as 4294967295 does not fit in a signed 32-bit
        // integer.
        uint32_t n, d, rn, rd;
    } cases[] = {{0, 7, 0, 1}, {12, 8, 3, 2}, {5, 0, 1, 0}, {0, 0, 0, 1},
                 {1, 0, 1, 0}, {6, 4, 3, 2},  {1, 9, 1, 9}, {4294967295u, 3, 1431655765u, 1}};
    for (const Case& c : cases) {
        RstRational r(c.n, c.d);
        r.reduce();
        EXPECT_EQ(r, RstRational(c.rn, c.rd)) << c.n << "/" << c.d;
    }
}

} // namespace
