/*
 * Feeds lines held in memory to the nodes under test and collects what a node delivers. The reader
 * hands out one stored line per read and returns 0 once they are used up, which is the value that
 * ends the collecting loop.
 */
#include "imaging/color/tests/color_test_support.h"

#include <cstring>

#include "imaging/core/create.h"

int TestLinesReader::read(uint8_t* line) {
    if (next_ >= lines_.size()) {
        return 0;
    }
    const std::vector<uint8_t>& l = lines_[next_++];
    // The copy takes the stored length, so the caller's buffer must hold the longest stored line.
    std::memcpy(line, l.data(), l.size());
    return int(l.size());
}

int TestLinesReader::line_bytes() const {
    if (header_.encoding_form != RST_FORM_RAW) {
        return 1024;
    }
    return int(header_.raw_line_bytes());
}

TestLinesReader* TestLinesReader::create(const RstHeader& header,
                                         std::vector<std::vector<uint8_t>> lines) {
    RstNodePtr holder(new TestLinesReader(header, std::move(lines)));
    return rst_create_end<TestLinesReader>(holder);
}

std::vector<std::vector<uint8_t>> read_all_lines(RstRead& node) {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> line(size_t(node.line_bytes()) + 16);
    for (;;) {
        int n = node.read(line.data());
        if (n <= 0) {
            break;
        }
        out.emplace_back(line.begin(), line.begin() + n);
    }
    return out;
}
