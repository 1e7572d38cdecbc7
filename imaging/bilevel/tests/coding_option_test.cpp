/*
 * Checks that the bilevel coding options put each constructor argument in the right field, survive
 * clone() and start from known defaults. Most checks build an option from literal values and
 * compare its fields, while the clone tests go through the RstCodingOption base and cast back to
 * reach the fields. No coder runs here.
 */
#include "imaging/bilevel/ccitt_option.h"
#include "imaging/bilevel/jbig_option.h"

#include <gtest/gtest.h>

#include <memory>
#include <typeinfo>

namespace {

TEST(CCITTOption, MRAlwaysCodesEOLsAndKeepsItsArgumentOrder) {
    RstMROption mr(1, 1, 0, 1, 4);
    EXPECT_EQ(mr.eol, 1);
    EXPECT_EQ(mr.end_code, 1);
    EXPECT_EQ(mr.uncompressed_mode, 1);
    EXPECT_EQ(mr.reserved, 0);
    EXPECT_EQ(mr.byte_align, 1);
    EXPECT_EQ(mr.k, 4);

    // Every flag but eol is inverted from the first object, so an eol taken from an argument would
    // show up as 0.
    RstMROption other(0, 0, 1, 0, 2);
    EXPECT_EQ(other.eol, 1) << "the third argument is the reserved flag, never eol";
    EXPECT_EQ(other.reserved, 1);
}

TEST(CCITTOption, MHKeepsEveryFlagApart) {
    // The first four values alternate, so swapping two neighbours among them fails a check.
    RstMHOption mh(0, 1, 0, 1, 1);
    EXPECT_EQ(mh.end_code, 0);
    EXPECT_EQ(mh.uncompressed_mode, 1);
    EXPECT_EQ(mh.eol, 0);
    EXPECT_EQ(mh.reserved, 1);
    EXPECT_EQ(mh.byte_align, 1);
}

TEST(CodingOption, CloneIsTheSameClassWithEqualFields) {
    RstMHOption mh(1, 0, 1, 0, 1);
    RstMROption mr(1, 0, 0, 1, 2);
    RstMMROption mmr(0, 1, 1);
    RstEncodeJBIGT85Option t85(0, 0, 0x18);
    RstEncodeJBIGT43Option t43(64, 0, 300, 0x81);
    struct Case {
        const RstCodingOption* option;
        int kind;
    } cases[] = {{&mh, 1}, {&mr, 2}, {&mmr, 3}, {&t85, 6}, {&t43, 7}};
    for (const Case& c : cases) {
        std::unique_ptr<RstCodingOption> copy(c.option->clone());
        ASSERT_TRUE(copy);
        // typeid looks through the reference at the dynamic type, so a clone() inherited from a
        // base class that built the wrong class fails here. The null check has to come first,
        // since typeid of a dereferenced null pointer throws.
        EXPECT_EQ(typeid(*copy), typeid(*c.option));
        EXPECT_EQ(copy->kind(), c.kind);
        EXPECT_EQ(c.option->kind(), c.kind);
    }
    // The loop compares only class and kind; the copied fields need the concrete type.
    std::unique_ptr<RstCodingOption> copy(mr.clone());
    auto* mr2 = dynamic_cast<RstMROption*>(copy.get());
    ASSERT_TRUE(mr2);
    EXPECT_EQ(mr2->k, 2);
    EXPECT_EQ(mr2->byte_align, 1);
    EXPECT_EQ(mr2->eol, 1);
}

TEST(JBIGOption, T43CloneKeepsResolutionAndFlagsApart) {
    // Four different values, so no two fields can be exchanged unnoticed; 300 would also not
    // survive storage in 8 bits.
    RstEncodeJBIGT43Option t43(64, 3, 300, 0x81);
    std::unique_ptr<RstCodingOption> copy(t43.clone());
    auto* c = dynamic_cast<RstEncodeJBIGT43Option*>(copy.get());
    ASSERT_TRUE(c);
    EXPECT_EQ(c->stripe_lines, 64);
    EXPECT_EQ(c->mx, 3);
    EXPECT_EQ(c->resolution, 300);
    EXPECT_EQ(c->option_flags, 0x81);
}

TEST(JBIGOption, DefaultsAndFamilyMarks) {
    RstEncodeJBIGT85Option t85 = rst_default_jbig_t85_option();
    EXPECT_EQ(t85.stripe_lines, 128);
    EXPECT_EQ(t85.mx, 0);
    EXPECT_EQ(t85.option_flags, 0);
    RstEncodeJBIGT43Option t43 = rst_default_jbig_t43_option();
    EXPECT_EQ(t43.resolution, 200);
    EXPECT_EQ(t43.option_flags, 0);
    const RstCodingOption* option = &t43;
    EXPECT_TRUE(dynamic_cast<const RstJBIGTypes*>(option));

    RstJBIGT43Header header;
    EXPECT_EQ(header.width, 0);
    EXPECT_EQ(header.height, 0);
    EXPECT_EQ(header.status, 1);
    EXPECT_EQ(header.header.color_type, nullptr);
    EXPECT_TRUE(dynamic_cast<RstJBIGT43Types*>(&header));
}

} // namespace
