// The imaging tests' status helpers: an observer under which failure reports
// return instead of throwing, and a fixture that also records every report,
// so a test can check what a node reported.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "imaging/core/status.h"

namespace codec_test {

using Report = std::pair<int, std::string>;

// Failure reports return, as with an application observer; the text of the
// last one is kept.
class QuietObserver : public RstObserver {
public:
    int notify(void*, int* code, const std::string& text) override {
        last_text = text;
        return *code;
    }
    std::string last_text;
};

class Recorder : public RstMessager {
public:
    void message(void*, int* code, const std::string& text) override {
        reports.emplace_back(*code, text);
    }
    std::vector<Report> reports;
};

class QuietReports : public ::testing::Test {
protected:
    void SetUp() override {
        old_observer_ = rst_status_context()->replace_observer(new QuietObserver);
        recorder_ = new Recorder;
        old_messager_ = rst_status_context()->replace_messager(recorder_);
    }
    void TearDown() override {
        delete rst_status_context()->replace_observer(old_observer_);
        delete rst_status_context()->replace_messager(old_messager_);
    }
    std::vector<Report>& reports() { return recorder_->reports; }

private:
    RstObserver* old_observer_ = nullptr;
    RstMessager* old_messager_ = nullptr;
    Recorder* recorder_ = nullptr;
};

} // namespace codec_test
