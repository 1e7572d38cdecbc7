// The document's tests: a user folder (home, documents, key store, prompt
// script), the scripted windows and the document started over them, the
// profile values, and books put in through the client's own files.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/model/adr_time.h"
#include "tests/support/adr/adr_book.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scripted_doc_ui.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

namespace doc_test {

using adr_test::Describe;
using adr_test::EmailGroup;

// The clock of the PC-fax records' times, fixed.
class FixedClock : public CAdrTimeService {
public:
    explicit FixedClock(int64_t now) : CAdrTimeService("C"), now_(now) {}
    int64_t Now() const override { return now_; }

private:
    int64_t now_;
};
inline constexpr int64_t kNow = 1331720107;

class DocUser {
public:
    DocUser(kv::test::ScopedEnv& env, const std::string& folder);
    ~DocUser();

    // The document as the application makes it, attached to the windows.
    CQuillmereDoc& Start(const std::u16string& file = u"");
    // Destroys it (it writes its profile values).
    void Stop();
    // The current book; an empty one when the history has none.
    const CAdrData& Book() const;
    std::string Describe(bool marks = false) const { return adr_test::Describe(Book(), marks); }
    // Runs a command; false when the document does not handle it.
    bool Command(uint32_t id) { return doc->OnCommand(id); }
    CCmdUiState Update(uint32_t id) { return doc->OnUpdateCommand(id); }

    // The profile key's values.
    void SetProfileDword(const char* name, uint32_t value);
    void SetProfileBinary(const char* name, const std::vector<uint8_t>& bytes);
    std::vector<uint8_t> ProfileBinary(const char* name) const;
    bool HasProfileValue(const char* name) const;
    void SetConfig(const _CONFIGDATA& config);
    _CONFIGDATA Config() const;

    // Files the client writes: a PC-fax book file of book's PC-fax records
    // and a backup of its printer records, in the folder under name.
    std::string WriteKvd(const CAdrData& book, const std::string& name);
    std::string WriteBackup(const CAdrData& book, const std::string& name);
    // Makes book's printer records the document's printer book, saved and
    // unmarked: restored from a backup, then Save Printer Address Book
    // (the printer book must be on line without a device: "DebugFlag" 1).
    // The prompt log and the windows' calls start empty afterwards.
    void PutPrinterBook(const CAdrData& book);
    // Forgets what the prompts and the windows logged so far.
    void ClearLogs();

    std::string File(const std::string& name) const { return folder.Folder() + "/" + name; }

    kv::test::UserFolder folder;
    kv::test::ScriptedDocUi ui;
    std::unique_ptr<CQuillmereDoc> doc;
};

// A document without a device: "DebugFlag" 1 puts the printer book on line
// without reaching one. The English strings and a fixed clock.
class DocTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    kv::test::TempDir dir_{"quillmeredoc"};
    kv::test::ScopedEnv env_;
    std::unique_ptr<DocUser> user_;
    std::shared_ptr<const CAdrTimeService> clock_;
};

// Record builders beside adr_test's: names and numbers given.
CAdrMemberKvoFax NamedFax(uint16_t id, const std::u16string& name, const std::u16string& number);
CAdrMemberPcFax NamedPcFax(uint16_t id, const std::u16string& name);

} // namespace doc_test
