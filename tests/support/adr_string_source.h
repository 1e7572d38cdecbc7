// A string source for the address data's tests: the built-in English of the
// strings the data model loads, recording every request. Header-only, so
// only test executables that link quillmere_model include it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/model/adr_strings.h"

namespace kv::test {

class RecordingStringSource : public CAdrStringSource {
public:
    RecordingStringSource()
        : texts{
              {112, u"%s is shared as %s. File(s) in this folder may be in use. Deleting the "
                    u"data will cancel folder sharing. Do you still want to disable folder "
                    u"sharing?"},
              {61246, u"(%d)"},
              {61265, u"Computer (SMB)"},
              {61266, u"Server (FTP)"},
              {0xE000, u"Quillmere"},
          } {}

    std::u16string LoadString(uint32_t id) override {
        requested.push_back(id);
        auto it = texts.find(id);
        return it != texts.end() ? it->second : std::u16string();
    }

    std::map<uint32_t, std::u16string> texts;
    std::vector<uint32_t> requested;
};

// Installs a RecordingStringSource for its lifetime.
class ScopedStringSource {
public:
    ScopedStringSource() : source_(std::make_shared<RecordingStringSource>()) {
        previous_ = SetAdrStringSource(source_);
    }
    ~ScopedStringSource() { SetAdrStringSource(std::move(previous_)); }
    ScopedStringSource(const ScopedStringSource&) = delete;
    ScopedStringSource& operator=(const ScopedStringSource&) = delete;

    RecordingStringSource* operator->() const { return source_.get(); }

private:
    std::shared_ptr<RecordingStringSource> source_;
    std::shared_ptr<CAdrStringSource> previous_;
};

} // namespace kv::test
