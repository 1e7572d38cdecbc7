// The editor's windows in tests: a user folder with its own key store and
// prompt script, the real document with a seeded book, and the real main
// frame over it on the test display (label gui); dialogs record what was
// asked of them and answer Cancel.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "AddressBook/doc/quillmere_doc.h"
#include "AddressBook/ui/main_frame.h"
#include "AddressBook/ui/quillmere_ui.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

class CVydDetailView;
class wxMenu;
class CVydListView;
class CVydTreeView;

namespace ui_test {

// Dialogs that note each dialog number asked for and cancel it.
class RecordingDialogs : public CQuillmereDialogs {
public:
    using CQuillmereDialogs::CQuillmereDialogs;
    std::vector<uint32_t> asked;

    int KvoFaxMember(const CAdrData&, CAdrMemberKvoFax&, std::vector<uint16_t>&) override;
    int KvoEmailMember(const CAdrData&, CAdrMemberKvoEmail&, std::vector<uint16_t>&) override;
    int PcFaxMember(const CAdrData&, CAdrMemberPcFax&, std::vector<uint16_t>&) override;
    int KvoServerMember(const CAdrData&, CAdrMemberKvoServer&, CAdrShareData&,
                        CQuillmereShares&) override;
    int KvoFaxEditGroup(const CAdrData&, CAdrGroupKvoFax&) override;
    int KvoEmailEditGroup(const CAdrData&, CAdrGroupKvoEmail&) override;
    int PcFaxGroup(const CAdrData&, CAdrGroupPcFax&) override;
    // Customize View: OK with the order set here, when one is set.
    std::vector<uint16_t> customize_order;
    int DisplayItemConfig(std::vector<uint16_t>& order,
                          const std::vector<_COLUMNDATA>& data) override;
};

// A user of the editor in a test folder.
class EditorUser {
public:
    // desktop_font: GTK's desktop font in the user's gtk-3.0/settings.ini
    // ("DejaVu Sans 14"), "" for the toolkit's own. The toolkit reads it
    // where it first draws, once in a process.
    EditorUser(kv::test::ScopedEnv& env, const std::string& folder,
               const std::string& desktop_font = "");

    // Profile values of the editor's key.
    void SetProfileBinary(const char* name, const std::vector<uint8_t>& bytes);
    void SetProfileDword(const char* name, uint32_t value);
    std::vector<uint8_t> ProfileBinary(const char* name) const;
    bool HasProfileValue(const char* name) const;
    void DeleteProfileValue(const char* name);
    // The key store's file of this user.
    std::string UserHive() const { return folder.Folder() + "/user.reg"; }
    // A PC-fax book file of book's PC-fax records, named name in the folder.
    std::string WriteKvd(const CAdrData& book, const std::string& name);

    kv::test::UserFolder folder;
};

// The main frame over a document of a seeded book.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the document (its PC-fax book from a file of book's PC-fax
    // records, its printer book from book's printer records, unmarked),
    // then the frame, shown. Without the debug switch the document reads
    // the device as it would.
    void Start(const CAdrData& book);
    void Start();
    // Destroys the frame without its close sequence, then the document.
    void Stop();
    // Runs the close sequence as the close box does; true when the window went.
    bool CloseWindow();
    // Lets the application delete frame if it is on its way; true when it is gone.
    bool WaitGone(CMainFrame* frame);

    CMainFrame& Frame() { return *frame_; }
    CQuillmereDoc& Doc() { return *doc_; }
    CVydListView& List();
    CVydTreeView& Tree();
    CVydDetailView& Detail();
    // The current book.
    const CAdrData& Book() const;
    // Commits records of book into the document as one step (marked: as
    // the commands store them).
    void Edit(const std::function<void(CAdrHistory&)>& change);

    // Runs the event loop for ms, then until nothing is pending.
    void Pump(int ms = 50);
    // Pumps until cond holds, at most ms; cond's last answer. For what the
    // display delivers in its own time (pointer and key events).
    bool PumpUntil(const std::function<bool()>& cond, int ms = 3000);
    // Shows the tree's category and its rows.
    void Select(int category);
    // The list row of a record code, -1 when none shows it.
    long Row(uint32_t code);
    // Selects exactly the rows of these record codes.
    void SelectRows(std::initializer_list<uint32_t> codes);
    // The frame's picture in test-artifacts/quillmere/<name>.png.
    void Screenshot(const std::string& name);

    kv::test::TempDir dir_{"quillmereui"};
    kv::test::ScopedEnv env_;
    std::unique_ptr<EditorUser> user_;
    std::unique_ptr<CQuillmereUi> ui_;
    std::unique_ptr<RecordingDialogs> dialogs_;
    std::unique_ptr<CQuillmereDoc> doc_;
    CMainFrame* frame_ = nullptr;
    bool debug_switch_ = true; // the printer book on line without a device
    std::string desktop_font_; // the user's desktop font, "" for the toolkit's own
};

// A menu as "label=command" lines, "-" for separators, "[x]" for greyed
// items, submenus indented; labels without their mnemonics.
std::string DescribeMenu(const wxMenu& menu, const std::string& indent = "");

// A book with one record of every kind beside the ones the test adds.
CAdrMemberKvoFax NamedFax(uint16_t id, const std::u16string& name, const std::u16string& number);
CAdrMemberKvoEmail NamedEmail(uint16_t id, const std::u16string& name,
                              const std::u16string& address);
CAdrMemberPcFax NamedPcFax(uint16_t id, const std::u16string& name, const std::u16string& phone);
CAdrMemberKvoServer NamedServer(uint16_t id, const std::u16string& name, uint16_t type,
                                uint16_t port);
CAdrGroupKvoFax NamedFaxGroup(uint16_t id, const std::u16string& name,
                              std::vector<uint16_t> members);

} // namespace ui_test
