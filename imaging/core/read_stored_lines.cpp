/*
 * Serves lines that already lie in memory by copying them out one at a time, without calling the
 * input's read. create() takes the input's description of its lines, and read(), skip() and
 * stored_lines() share one index into it that never passes the count.
 */
#include "imaging/core/read_stored_lines.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/create.h"
#include "imaging/core/status.h"

RstReadStoredLines* RstReadStoredLines::create(RstRoot* input) {
    const char* where = "RstReadStoredLines::create()";
    RstInputGuard guard(input);
    auto* reader = dynamic_cast<RstRead*>(input);
    RstStoredLines lines;
    if (!reader || !reader->stored_lines(lines) || !lines.first || lines.line_bytes <= 0) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    return rst_create_end(new (std::nothrow) RstReadStoredLines(input, lines), guard);
}

int RstReadStoredLines::read(uint8_t* line) {
    if (next_ >= lines_.count) {
        return 0;
    }
    const uint8_t* from = lines_.line(next_);
    if (lines_.copy_line) {
        lines_.copy_line(from, line, lines_.line_bytes);
    } else {
        std::memcpy(line, from, size_t(lines_.line_bytes));
    }
    ++next_;
    return lines_.line_bytes;
}

uint32_t RstReadStoredLines::skip(uint32_t n) {
    // The subtraction cannot wrap, since next_ stays at or below count: with 10 lines and 8 taken,
    // skip(5) returns 2.
    const uint32_t done = std::min(n, lines_.count - next_);
    next_ += done;
    return done;
}

bool RstReadStoredLines::stored_lines(RstStoredLines& lines) const {
    if (next_ >= lines_.count) {
        return false;
    }
    lines = lines_;
    lines.first = lines_.line(next_);
    lines.count -= next_;
    return true;
}
