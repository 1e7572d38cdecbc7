// Shared helpers of the colour tests: a reader over lines held in memory and
// an observer that lets failure reports return.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "tests/support/imaging/quiet_reports.h"

// Delivers the given lines (each as given, so a line may be short) under the
// given header.
class TestLinesReader : public RstRead {
public:
    TestLinesReader(const RstHeader& header, std::vector<std::vector<uint8_t>> lines)
        : header_(header), lines_(std::move(lines)) {}
    void header(RstHeader& h) const override { h = header_; }
    int read(uint8_t* line) override;
    void reset() override { next_ = 0; }
    int line_bytes() const override;

    static TestLinesReader* create(const RstHeader& header,
                                   std::vector<std::vector<uint8_t>> lines);

private:
    RstHeader header_;
    std::vector<std::vector<uint8_t>> lines_;
    size_t next_ = 0;
};

// Reads every line of a node; each delivered line is cut to the bytes read.
std::vector<std::vector<uint8_t>> read_all_lines(RstRead& node);

using codec_test::QuietObserver;

// Installs a QuietObserver for the scope and puts the previous one back.
class QuietScope {
public:
    QuietScope() : observer_(new QuietObserver) {
        previous_ = rst_status_context()->replace_observer(observer_);
        rst_status_context()->exchange_status(RST_OK);
    }
    ~QuietScope() { delete rst_status_context()->replace_observer(previous_); }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

    int last_status() const { return rst_status_context()->last_status(); }
    const std::string& last_text() const { return observer_->last_text; }

private:
    QuietObserver* observer_;
    RstObserver* previous_ = nullptr;
};
