// Helpers shared by the storage tests: a scratch folder, file contents, and
// an observer under which failure reports return instead of throwing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "imaging/core/status.h"

class ScratchDir {
public:
    ScratchDir() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/kv-storage-XXXXXX";
        std::vector<char> buf(pattern.begin(), pattern.end());
        buf.push_back('\0');
        if (char* made = mkdtemp(buf.data())) {
            path_ = made;
        }
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::string file(const std::string& name) const { return path_ + "/" + name; }
    bool ok() const { return !path_.empty(); }

private:
    std::string path_;
};

inline std::vector<uint8_t> file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>());
}

inline void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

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
