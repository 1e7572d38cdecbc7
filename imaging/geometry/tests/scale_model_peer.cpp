// The scaling methods against the Python model of their formulas
// (tests/support/scale_model.py), byte for byte, on random sizes, depths and
// mirrored widths.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "imaging/geometry/scale.h"
#include "tests/support/files.h"
#include "tests/support/raster_rig.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"

namespace {

using kv::test::Raster;

// Tests queue jobs with compare() and must finish with run(): until then only input files and a
// job list exist, and nothing has been compared.
class ScaleModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The interpreter is looked for before it is started to try numpy. Without either, the
        // tests are skipped and do not fail.
        if (!kv::test::have_tool("/usr/bin/python3") ||
            !kv::test::run_tool({"/usr/bin/python3", "-c", "import numpy"}).ok()) {
            GTEST_SKIP() << "python3 with numpy is not installed (package python3-numpy)";
        }
    }

    // Queues one comparison; run() does them all with one model process.
    void compare(const std::string& method, const Raster& in, int a, int b,
                 const std::string& what) {
        // The job's index numbers its files, so no two jobs of a test share an input or an output.
        const std::string n = std::to_string(jobs_.size());
        Job job{
            method, in, a, b, what, dir_.file("in" + n + ".pnm"), dir_.file("out" + n + ".pnm")};
        kv::test::write_pnm(job.src, in);
        list_ += method + " " + job.src + " " + job.dst + " " + std::to_string(a) + " " +
                 std::to_string(b) + "\n";
        jobs_.push_back(std::move(job));
    }

    void run() {
        const std::string list = dir_.file("jobs.txt");
        kv::test::write_text(list, list_);
        kv::test::ToolOptions options;
        // The limit covers all jobs together. The random test queues 13 to 16 per round, up to 192
        // over its 12 rounds.
        options.timeout = std::chrono::seconds(300);
        auto result = kv::test::run_tool(
            {"/usr/bin/python3", kv::test::scale_model_path(), "--jobs", list}, options);
        // A failure here leaves run() before any output is opened, since the model may not have
        // written them all.
        ASSERT_TRUE(result.ok()) << result.err;
        for (const Job& job : jobs_) {
            // A fatal failure inside check() returns only from that call, so the remaining jobs
            // are still compared.
            check(job);
        }
    }

private:
    struct Job {
        std::string method;
        Raster in;
        // For "iar" these are the two reduction factors; for the other methods they are the new
        // width, negative for a mirrored page, and the new height.
        int a, b;
        std::string what, src, dst;
    };

    void check(const Job& job) {
        Raster model = kv::test::read_pnm(job.dst);
        RstRoot* reader = kv::test::raster_reader(job.in);
        RstRoot* node = nullptr;
        if (job.method == "nn") {
            node = RstScaleNN::create(reader, job.a, uint32_t(job.b));
        } else if (job.method == "li") {
            node = RstScaleLI::create(reader, job.a, uint32_t(job.b));
        } else if (job.method == "pp") {
            node = RstScalePP::create(reader, job.a, uint32_t(job.b));
        } else {
            node = RstScaleIAR::create(reader, uint32_t(job.a), uint32_t(job.b));
        }
        ASSERT_TRUE(node) << job.what;
        RstNodePtr owner(node);
        Raster ours = kv::test::drain(node);
        ASSERT_EQ(ours.header.width, model.header.width) << job.what;
        ASSERT_EQ(ours.header.height, model.header.height) << job.what;
        size_t first = 0;
        // The loop is bounded by our bytes alone, so the sizes have to be compared before it.
        while (first < ours.bytes.size() && ours.bytes[first] == model.bytes[first]) {
            ++first;
        }
        // The message is built only on a mismatch. That matters because after a full match first
        // is one past the end, and indexing with it would be out of range.
        EXPECT_EQ(first, ours.bytes.size())
            << job.what << ": first difference at byte " << first << " (line "
            << first / size_t(ours.line_bytes) << "): ours " << int(ours.bytes[first]) << ", model "
            << int(model.bytes[first]);
    }

    std::vector<Job> jobs_;
    std::string list_;

protected:
    kv::test::TempDir dir_;
};

TEST_F(ScaleModel, RandomSizesDepthsAndMirrors) {
    std::mt19937 random(26);
    // Both ends are included, so pick(0, 3) == 0 below holds for about one width in four and
    // mirrors it.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
    for (int round = 0; round < 12; ++round) {
        const int width = pick(1, 90), height = pick(1, 60);
        for (int samples : {1, 3, 4}) {
            Raster in =
                kv::test::make_noise(width, height, 8, samples, uint32_t(round * 7 + samples));
            int w = pick(1, 130) * (pick(0, 3) == 0 ? -1 : 1);
            int h = pick(1, 90);
            const std::string what = std::to_string(width) + "x" + std::to_string(height) + "x" +
                                     std::to_string(samples) + " to " + std::to_string(w) + "x" +
                                     std::to_string(h);
            compare("nn", in, w, h, "nn " + what);
            compare("li", in, w, h, "li " + what);
            compare("pp", in, w, h, "pp " + what);
            // Exact reductions through the pixel-proportional chooser.
            if (width % 3 == 0 && height % 2 == 0) {
                // A 90 x 60 page goes to 30 x 30 when h is odd; when h is even the height stays 60
                // and only the width shrinks.
                compare("pp", in, width / 3, h % 2 ? height / 2 : height, "pp exact " + what);
            }
            // The factors stop at 9 and at the page's own sides, so a cell never exceeds the page.
            const int fx = pick(1, std::min(width, 9)), fy = pick(1, std::min(height, 9));
            compare("iar", in, fx, fy, "iar " + what);
        }
        Raster bits = kv::test::make_noise(width, height, 1, 1, uint32_t(round));
        compare("nn", bits, pick(1, 200) * (round % 2 ? -1 : 1), pick(1, 90), "nn 1-bit");
    }
    run();
}

TEST_F(ScaleModel, LargeRatiosBothWays) {
    Raster page = kv::test::make_raster_page(400, 300, 3);
    // Extreme shrinking, growing on one axis while shrinking on the other, a mirrored width, and
    // 401 x 301, just one pixel more each way.
    for (auto [w, h] : {std::pair{7, 5}, {-13, 299}, {1000, 2}, {401, 301}, {3, 900}}) {
        const std::string what = std::to_string(w) + "x" + std::to_string(h);
        compare("li", page, w, h, "li " + what);
        compare("pp", page, w, h, "pp " + what);
        compare("nn", page, w, h, "nn " + what);
    }
    // Height cells of more whole lines than 16-bit column sums hold at once,
    // and cells too long for 32-bit sums.
    Raster bright = kv::test::make_noise(5, 601, 8, 3, 61);
    // Keeps every sample in 200 to 255 so that column sums grow fast: a cell of about 300 lines
    // can total 300 x 255 = 76500, past the 65535 a 16-bit sum holds.
    for (uint8_t& b : bright.bytes) {
        b = uint8_t(200 + b % 56);
    }
    compare("pp", bright, 2, 2, "pp 601 lines to 2");
    compare("pp", kv::test::make_noise(3, 8193, 8, 1, 81), 2, 2, "pp 8193 lines to 2");
    run();
}

} // namespace
