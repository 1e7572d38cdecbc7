// Helpers shared by the TIFF tests.
#pragma once

#include <string>
#include <vector>

#include "imaging/core/status.h"

// Makes failure reports return instead of throw while it lives, and records
// every report (failures and warnings) in order.
class StatusCapture {
public:
    StatusCapture() {
        RstStatusContext* context = rst_status_context();
        old_observer_ = context->replace_observer(new Observer(this));
        old_messager_ = context->replace_messager(new Messager(this));
    }
    ~StatusCapture() {
        RstStatusContext* context = rst_status_context();
        delete context->replace_observer(old_observer_);
        delete context->replace_messager(old_messager_);
    }
    StatusCapture(const StatusCapture&) = delete;
    StatusCapture& operator=(const StatusCapture&) = delete;

    bool has(int code) const {
        for (int c : codes) {
            if (c == code) {
                return true;
            }
        }
        return false;
    }
    bool has(int code, const std::string& text) const {
        for (size_t i = 0; i < codes.size(); ++i) {
            if (codes[i] == code && texts[i] == text) {
                return true;
            }
        }
        return false;
    }
    int count(int code) const {
        int n = 0;
        for (int c : codes) {
            n += c == code;
        }
        return n;
    }
    void clear() {
        codes.clear();
        texts.clear();
    }

    std::vector<int> codes;
    std::vector<std::string> texts;

private:
    class Observer : public RstObserver {
    public:
        explicit Observer(StatusCapture*) {}
        int notify(void*, int* code, const std::string&) override { return *code; }
    };
    class Messager : public RstMessager {
    public:
        explicit Messager(StatusCapture* owner) : owner_(owner) {}
        void message(void*, int* code, const std::string& text) override {
            owner_->codes.push_back(*code);
            owner_->texts.push_back(text);
        }

    private:
        StatusCapture* owner_;
    };

    RstObserver* old_observer_;
    RstMessager* old_messager_;
};
