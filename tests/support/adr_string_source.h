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

// Answers from a table in memory and logs the requested ids in order, so a test can check both the
// text that was used and which strings were asked for. Both containers are public, so a test may
// change a text or clear the log between steps.
class RecordingStringSource : public CAdrStringSource {
public:
    // The %s and %d placeholders are stored unfilled, since LoadString returns the text exactly as
    // it stands here.
    RecordingStringSource()
        : texts{
              {104, u"%s was automatically shared by Quick Setting Wizard, but it is not shared "
                    u"at this moment. Do you want to recover the folder sharing?"},
              {112, u"%s is shared as %s. File(s) in this folder may be in use. Deleting the "
                    u"data will cancel folder sharing. Do you still want to disable folder "
                    u"sharing?"},
              {191, u"Update New file. SMB Quick Setting file has defect.  \n Browse for Help "
                    u"about this constraint."},
              {11318, u"Unable to create the Scan Service User."},
              {11319, u"Unable to share the folder."},
              {11332, u"Unable to disable folder sharing."},
              {11409, u"The folder sharing has been disabled."},
              {11501, u"Account for the scanner to save the scanned images to PC"},
              {11502, u"Sharing for the scanner to save the scanned images to PC"},
              {61312, u"Backup File for ZT MF(*.kvb)|*.kvb|All Files (*.*)|*.*||"},
              {61313, u"kvb"},
              {61315, u"Cannot write the file."},
              {61246, u"(%d)"},
              {61265, u"Computer (SMB)"},
              {61266, u"Server (FTP)"},
              {0xE000, u"Quillmere"},
          } {}

    // The id is logged before the lookup, so requests for unknown ids are recorded too; those get
    // an empty string. Using find keeps such requests from adding entries to the table.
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
    // The source installed before is kept, so that the destructor can put it back. Nested scopes
    // must therefore end in reverse order, as block scope makes them do.
    ScopedStringSource() : source_(std::make_shared<RecordingStringSource>()) {
        previous_ = SetAdrStringSource(source_);
    }
    ~ScopedStringSource() { SetAdrStringSource(std::move(previous_)); }
    ScopedStringSource(const ScopedStringSource&) = delete;
    ScopedStringSource& operator=(const ScopedStringSource&) = delete;

    // Reaches the table and the log of the installed source, as in strings->requested.
    RecordingStringSource* operator->() const { return source_.get(); }

private:
    std::shared_ptr<RecordingStringSource> source_;
    std::shared_ptr<CAdrStringSource> previous_;
};

} // namespace kv::test
