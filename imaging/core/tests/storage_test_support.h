// Helpers shared by the storage tests: counted bytes and an observer under which failure reports
// return instead of throwing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "imaging/core/status.h"
#include "tests/support/files.h"
#include "tests/support/temp_dir.h"

// Scratch folders and file contents come from the shared test support.
using ScratchDir = kv::test::TempDir;
using kv::test::write_bytes;

inline std::vector<uint8_t> counting_bytes(int n, int from = 0) {
    std::vector<uint8_t> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        v[size_t(i)] = uint8_t(from + i);
    }
    return v;
}

// Failure reports return (and are counted) instead of throwing.
class RecordingObserver : public RstObserver {
public:
    int notify(void*, int* code, const std::string& text) override {
        codes.push_back(*code);
        texts.push_back(text);
        return *code;
    }
    std::vector<int> codes;
    std::vector<std::string> texts;
};

// Installs a RecordingObserver for the lifetime of the object and records
// warnings too.
class ObserverScope {
public:
    ObserverScope() : observer_(new RecordingObserver) {
        previous_ = rst_status_context()->replace_observer(observer_);
        previous_messager_ = rst_status_context()->replace_messager(&messager_proxy_);
        messager_proxy_.owner = this;
        rst_status_context()->exchange_status(RST_OK);
    }
    ~ObserverScope() {
        delete rst_status_context()->replace_observer(previous_);
        rst_status_context()->replace_messager(previous_messager_);
    }
    ObserverScope(const ObserverScope&) = delete;
    ObserverScope& operator=(const ObserverScope&) = delete;

    const std::vector<int>& failures() const { return observer_->codes; }
    const std::vector<std::string>& failure_texts() const { return observer_->texts; }
    std::vector<int> reports;
    std::vector<std::string> report_texts;

private:
    struct Proxy : RstMessager {
        void message(void*, int* code, const std::string& text) override {
            owner->reports.push_back(*code);
            owner->report_texts.push_back(text);
        }
        ObserverScope* owner = nullptr;
    };
    RecordingObserver* observer_;
    RstObserver* previous_ = nullptr;
    RstMessager* previous_messager_ = nullptr;
    Proxy messager_proxy_;
};
