// A prompt back end for tests: records every prompt and answers from a queue
// (the prompt's default answer once the queue is empty). Header-only, so
// only test executables that link kv_ui include it.
#pragma once

#include <deque>
#include <memory>
#include <vector>

#include "platform/ui/prompt.h"

namespace kv::test {

class RecordingPrompt : public kv::ui::PromptBackend {
public:
    int Show(const kv::ui::Prompt& p) override {
        shown.push_back(p);
        if (answers.empty())
            return kv::ui::DefaultAnswer(p);
        const int a = answers.front();
        answers.pop_front();
        return a;
    }

    std::deque<int> answers;
    std::vector<kv::ui::Prompt> shown;
};

// Installs a RecordingPrompt as the GUI back end for its lifetime. Tests
// that use it must not set KV_PROMPT_SCRIPT, which takes precedence.
class ScopedRecordingPrompt {
public:
    ScopedRecordingPrompt() {
        auto p = std::make_unique<RecordingPrompt>();
        prompt_ = p.get();
        previous_ = kv::ui::SetGuiPromptBackend(std::move(p));
    }
    ~ScopedRecordingPrompt() { kv::ui::SetGuiPromptBackend(std::move(previous_)); }
    ScopedRecordingPrompt(const ScopedRecordingPrompt&) = delete;
    ScopedRecordingPrompt& operator=(const ScopedRecordingPrompt&) = delete;

    RecordingPrompt& operator*() const { return *prompt_; }
    RecordingPrompt* operator->() const { return prompt_; }

private:
    RecordingPrompt* prompt_ = nullptr;
    std::unique_ptr<kv::ui::PromptBackend> previous_;
};

} // namespace kv::test
