// The bilevel dilation against scipy.ndimage.binary_dilation with a (2r + 1)
// square, on seeded pages one, seven and 2551 pixels wide (a width that is
// no multiple of 8, so the last byte's padding must stay clear), radius 1 to
// 4, in both line forms (run-length lines where the radius is below the
// width, as the run-length filter asks).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "imaging/core/status.h"
#include "imaging/mrc/expansion_filter1.h"
#include "tests/support/bilevel_pages.h"
#include "tests/support/image_compare.h"
#include "tests/support/numpy_peer.h"

namespace {

using kv::test::Raster;

TEST(ExpansionFilter1Peer, EqualsScipyBinaryDilation) {
    if (!kv::test::have_python_modules({"numpy", "scipy"})) {
        GTEST_SKIP() << "numpy or scipy missing (scripts/setup.sh installs python3-scipy)";
    }
    struct Case {
        Raster page;
        uint32_t r;
    };
    std::vector<Case> cases;
    const int sizes[][2] = {{1, 40}, {7, 30}, {2551, 40}};
    for (uint32_t r = 1; r <= 4; ++r) {
        for (const auto& s : sizes) {
            cases.push_back({kv::test::random_marks(s[0], s[1], 900 + r * 10 + uint32_t(s[0]),
                                                    s[0] == 1 ? 8 : 2),
                             r});
        }
    }
    std::vector<const Raster*> inputs;
    // Each case's width and radius for the script, comma after comma.
    std::string sizes_arg, radii_arg;
    auto add = [](std::string& list, int64_t v) {
        list += (list.empty() ? "" : ",") + std::to_string(v);
    };
    std::vector<uint8_t> got;
    for (const Case& c : cases) {
        inputs.push_back(&c.page);
        add(sizes_arg, c.page.header.width);
        add(radii_arg, c.r);
        RstNodePtr packed(RstExpansionFilter1::create(kv::test::raster_reader(c.page), c.r));
        ASSERT_TRUE(packed);
        const Raster a = kv::test::drain(packed.get());
        got.insert(got.end(), a.bytes.begin(), a.bytes.end());
        RstNodePtr source(kv::test::runs_source(c.page));
        if (c.r >= uint32_t(c.page.header.width)) {
            // The run-length filter refuses a radius the line cannot hold;
            // the packed form above grows such pages.
            kv::test::StatusRecorder recorder;
            EXPECT_EQ(RstExpansionFilter1::create(source.get(), c.r), nullptr);
            EXPECT_TRUE(recorder.saw(RST_E_INVALID, "RstRLELineEx::sifht_x()"));
            got.insert(got.end(), a.bytes.begin(), a.bytes.end());
            continue;
        }
        RstNodePtr runs(RstExpansionFilter1::create(source.release(), c.r));
        ASSERT_TRUE(runs);
        const Raster b = kv::test::read_runs_packed(runs.get());
        got.insert(got.end(), b.bytes.begin(), b.bytes.end());
    }
    static const char* script = R"(from scipy import ndimage
widths = [int(v) for v in args[0].split(',')]
radii = [int(v) for v in args[1].split(',')]
out = []
for i, a in enumerate(inputs):
    m = np.unpackbits(a, axis=1)[:, :widths[i]].astype(bool)
    square = np.ones((2 * radii[i] + 1,) * 2, dtype=bool)
    grown = np.packbits(ndimage.binary_dilation(m, structure=square), axis=1).ravel()
    out += [grown, grown]
output = np.concatenate(out)
)";
    kv::test::NumpyResult want = kv::test::numpy_eval(script, inputs, {sizes_arg, radii_arg});
    ASSERT_TRUE(want.ok) << want.error;
    ASSERT_EQ(got.size(), want.bytes.size());
    size_t at = 0;
    for (const Case& c : cases) {
        for (const char* form : {"packed", "run-length"}) {
            const size_t n = c.page.bytes.size();
            EXPECT_TRUE(std::equal(got.begin() + long(at), got.begin() + long(at + n),
                                   want.bytes.begin() + long(at)))
                << form << " lines, width " << c.page.header.width << ", r " << c.r;
            at += n;
        }
    }
}

} // namespace
