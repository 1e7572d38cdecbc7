/*
 * Runs the address book's main window inside a test, with a user profile in a temporary folder and
 * dialogs that record their number in place of opening. SetUp prepares the profile, Start builds
 * the seam, dialogs, document and frame in that order, and Stop takes them down in reverse.
 * Profile values a test needs at startup are therefore written between SetUp and Start. After
 * Start, tests act on the views or the history and pump events so that the window catches up
 * before they look. The free functions build sample records and turn a menu into text that can be
 * compared.
 */
#include "AddressBook/ui/tests/ui_test_support.h"

#include <wx/app.h>
#include <wx/menu.h>

#include <filesystem>

#include "AddressBook/model/utf16.h"
#include "AddressBook/ui/detail_view.h"
#include "AddressBook/ui/list_view.h"
#include "AddressBook/ui/quillmere_ids.h"
#include "AddressBook/ui/tree_view.h"
#include "platform/registry/registry.h"
#include "tests/support/files.h"
#include "tests/support/wx/wx_host.h"

namespace ui_test {

namespace reg = kv::registry;

namespace {
// The answer of the recording dialogs, so a test can see which one was asked for without a record
// being filled in.
constexpr int kCancel = 2;
}

int RecordingDialogs::KvoFaxMember(const CAdrData&, CAdrMemberKvoFax&, std::vector<uint16_t>&) {
    asked.push_back(135);
    return kCancel;
}
int RecordingDialogs::KvoEmailMember(const CAdrData&, CAdrMemberKvoEmail&, std::vector<uint16_t>&) {
    asked.push_back(139);
    return kCancel;
}
int RecordingDialogs::PcFaxMember(const CAdrData&, CAdrMemberPcFax&, std::vector<uint16_t>&) {
    asked.push_back(141);
    return kCancel;
}
int RecordingDialogs::KvoServerMember(const CAdrData&, CAdrMemberKvoServer&, CAdrShareData&,
                                      CQuillmereShares&) {
    asked.push_back(140);
    return kCancel;
}
int RecordingDialogs::KvoFaxEditGroup(const CAdrData&, CAdrGroupKvoFax&) {
    asked.push_back(166);
    return kCancel;
}
int RecordingDialogs::KvoEmailEditGroup(const CAdrData&, CAdrGroupKvoEmail&) {
    asked.push_back(167);
    return kCancel;
}
int RecordingDialogs::PcFaxGroup(const CAdrData&, CAdrGroupPcFax&) {
    asked.push_back(163);
    return kCancel;
}
// Cancels and leaves order alone unless the test has filled customize_order; then it hands that
// order back and returns 1 as the accepted answer.
int RecordingDialogs::DisplayItemConfig(std::vector<uint16_t>& order,
                                        const std::vector<_COLUMNDATA>&) {
    asked.push_back(132);
    if (customize_order.empty())
        return kCancel;
    order = customize_order;
    return 1;
}

EditorUser::EditorUser(kv::test::ScopedEnv& env, const std::string& path,
                       const std::string& desktop_font)
    : folder(env, path) {
    // The runtime directory must belong to its user alone, so its permissions are replaced with
    // owner-only ones after it is made.
    env.set("XDG_RUNTIME_DIR", path + "/run");
    std::filesystem::create_directories(path + "/run");
    std::filesystem::permissions(path + "/run", std::filesystem::perms::owner_all);
    // A caret that does not blink, so that a window's pixels hold still once
    // it is idle (the end-to-end tests wait for that before they type).
    std::filesystem::create_directories(path + "/config/gtk-3.0");
    std::string settings = "[Settings]\ngtk-cursor-blink=false\n";
    // With no font given the line is left out and GTK keeps its own default.
    if (!desktop_font.empty())
        settings += "gtk-font-name=" + desktop_font + "\n";
    kv::test::write_text(path + "/config/gtk-3.0/settings.ini", settings);
}

// The assertions end only this helper: the test is marked failed, but its next line still runs.
// The same holds for SetProfileDword.
void EditorUser::SetProfileBinary(const char* name, const std::vector<uint8_t>& bytes) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
    ASSERT_EQ(key.set(name, reg::Value::binary(bytes)), 0);
}

void EditorUser::SetProfileDword(const char* name, uint32_t value) {
    reg::Key key;
    ASSERT_EQ(reg::create_key(reg::Hive::current_user, CUserInfo::kProfileKey, key), 0);
    ASSERT_EQ(key.set(name, reg::Value::dword(value)), 0);
}

// Reads through CUserInfo, the program's own way in, and not through the registry key directly.
std::vector<uint8_t> EditorUser::ProfileBinary(const char* name) const {
    std::vector<uint8_t> bytes;
    CUserInfo().GetProfileBinary(name, bytes);
    return bytes;
}

// A missing key gives false just as a missing value does; the query runs only once the key is
// open.
bool EditorUser::HasProfileValue(const char* name) const {
    reg::Key key;
    reg::Value value;
    return reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) == 0 &&
           key.query(name, value) == 0;
}

void EditorUser::DeleteProfileValue(const char* name) {
    reg::Key key;
    // Opened, not created, so deleting from a profile without the key does nothing.
    if (reg::open_key(reg::Hive::current_user, CUserInfo::kProfileKey, key) == 0)
        key.delete_value(name);
}

// A failed save is reported, yet the path is still returned and the test goes on.
std::string EditorUser::WriteKvd(const CAdrData& book, const std::string& name) {
    const std::string path = folder.Folder() + "/" + name;
    CAdrInputOutput io;
    EXPECT_EQ(io.SavePcFaxFileAs(&book, Utf8ToUtf16(path)), adr_io::kOk) << path;
    return path;
}

// A skip returns from this method only. A derived SetUp carries on after it, and TearDown still
// runs, so Stop has to cope with nothing having been started.
void WindowTest::SetUp() {
    if (!kv::test::StartWx())
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    // The font is read here, so a test class must set desktop_font_ before this SetUp runs.
    user_ = std::make_unique<EditorUser>(env_, dir_.path(), desktop_font_);
    // Every prompt answered OK unless a test says otherwise.
    user_->folder.Script("* OK\n");
}

void WindowTest::TearDown() {
    Stop();
}

void WindowTest::Start() {
    const CAdrData empty;
    Start(empty);
}

void WindowTest::Start(const CAdrData& book) {
    // Written before the user interface object is made. With the switch off the value is merely
    // not written; one already there stays.
    if (debug_switch_)
        user_->SetProfileDword(CUserInfo::kDebugFlag, 1);
    ui_ = std::make_unique<CQuillmereUi>(KV_QUILLMERE_BOOK);
    dialogs_ = std::make_unique<RecordingDialogs>(*ui_);
    ui_->SetDialogs(dialogs_.get());
    const std::string kvd = user_->WriteKvd(book, "book.kvd");
    doc_ = std::make_unique<CQuillmereDoc>(*ui_, Utf8ToUtf16(kvd));
    // The printer book as a device read would give it.
    ASSERT_TRUE(doc_->m_History.BeginEdit());
    doc_->m_History.ReplaceKinds(3, &book, 0);
    doc_->m_History.EndEdit(nullptr);
    // A raw pointer because wxWidgets deletes top-level windows itself; the frame must go through
    // Destroy or Close, never delete.
    frame_ = new CMainFrame(*ui_, doc_.get());
    ASSERT_TRUE(frame_->IsCreatedWhole());
    frame_->Show();
    // The display maps and sizes the window when it gets to it, and a busy
    // machine can take longer than one pump: a late size would lay the
    // splitters out again under a test that sized a pane. Wait until the
    // window is on the screen and its size has held for a few rounds.
    wxSize last(-1, -1);
    // The first round can't match the size of (-1, -1), so at least five rounds of 50 ms pass: one
    // to take the size and four that repeat it. A change or a hidden window sets the count back to
    // 0. After 100 rounds the test goes on without a failure.
    for (int round = 0, same = 0; round < 100 && same < 4; ++round) {
        Pump(50);
        const wxSize now = frame_->GetClientSize();
        same = frame_->IsShownOnScreen() && now == last ? same + 1 : 0;
        last = now;
    }
}

// Can be called again, or after CloseWindow: a null frame is skipped and resetting an empty
// pointer does nothing.
void WindowTest::Stop() {
    if (frame_ != nullptr) {
        // Top-level windows go when the application is idle: before the
        // document and the windows' seam they point at.
        CMainFrame* frame = frame_;
        frame_ = nullptr;
        frame->Destroy();
        // Destroy only marks the frame for deletion; idle processing deletes it and takes it off
        // the list. The count keeps a stuck frame from hanging the run.
        for (int i = 0; i < 100 && wxTopLevelWindows.Find(frame); ++i)
            wxTheApp->ProcessIdle();
        EXPECT_EQ(wxTopLevelWindows.Find(frame), nullptr) << "the frame outlived its test";
    }
    doc_.reset();
    dialogs_.reset();
    ui_.reset();
}

// A window that refuses to close gives false and stays in frame_, so Stop can still destroy it.
bool WindowTest::CloseWindow() {
    CMainFrame* frame = frame_;
    frame->Close();
    if (!WaitGone(frame))
        return false;
    frame_ = nullptr;
    return true;
}

// A close that was refused leaves the frame not being deleted, which ends the loop at once. The
// list is searched first so that IsBeingDeleted is never called on a frame already gone.
bool WindowTest::WaitGone(CMainFrame* frame) {
    Pump(50);
    // Only the pointer's value is compared: the window may be gone.
    for (int i = 0; i < 100 && wxTopLevelWindows.Find(frame) && frame->IsBeingDeleted(); ++i)
        wxTheApp->ProcessIdle();
    return wxTopLevelWindows.Find(frame) == nullptr;
}

// This and the next two accessors need a frame, so they are valid only between Start and Stop or
// CloseWindow.
CVydListView& WindowTest::List() {
    return *frame_->ListView();
}
CVydTreeView& WindowTest::Tree() {
    return *frame_->TreeView();
}
CVydDetailView& WindowTest::Detail() {
    return *frame_->DetailView();
}

// The static empty book gives the returned reference something lasting to refer to when there is
// no document or no snapshot.
const CAdrData& WindowTest::Book() const {
    static const CAdrData empty;
    const CAdrData* b = doc_ ? doc_->GetHistory().GetCurrentSnapshot() : nullptr;
    return b ? *b : empty;
}

// Everything the callback does falls between one BeginEdit and one EndEdit. If the edit can't
// begin, the callback is not run.
void WindowTest::Edit(const std::function<void(CAdrHistory&)>& change) {
    ASSERT_TRUE(doc_->m_History.BeginEdit());
    change(doc_->m_History);
    doc_->m_History.EndEdit(nullptr);
}

void WindowTest::Pump(int ms) {
    kv::test::PumpWx(ms);
    // Until the queue is empty: windows go, layouts run.
    for (int i = 0; i < 20 && wxTheApp->HasPendingEvents(); ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
    }
    wxTheApp->ProcessPendingEvents();
}

// The condition is tested before each pump and once more at the end: 50 ms allows pumps at 0, 20
// and 40 and four tests, and 0 ms gives a single test. Real time can run longer, as only the
// nominal 20 ms is counted.
bool WindowTest::PumpUntil(const std::function<bool()>& cond, int ms) {
    for (int waited = 0; waited < ms; waited += 20) {
        if (cond())
            return true;
        Pump(20);
    }
    return cond();
}

void WindowTest::Screenshot(const std::string& name) {
    Pump(100);
    const std::string path =
        std::string(KV_SOURCE_DIR) + "/test-artifacts/quillmere/" + name + ".png";
    EXPECT_TRUE(kv::test::SaveScreenshot(frame_, path)) << path;
}

// One line per item, two blanks deeper for each submenu: an enabled command reads "Paste=57637", a
// disabled one adds " [x]", a separator is "-". Labels lose their mnemonics and shortcuts, and wx
// ids are turned back into command numbers. A submenu shows its title and items but not whether it
// is disabled.
std::string DescribeMenu(const wxMenu& menu, const std::string& indent) {
    std::string out;
    for (const wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) {
            out += indent + "-\n";
            continue;
        }
        out += indent + item->GetItemLabelText().utf8_string();
        if (item->GetSubMenu()) {
            out += ":\n" + DescribeMenu(*item->GetSubMenu(), indent + "  ");
            continue;
        }
        out += "=" + std::to_string(CommandOf(item->GetId()));
        if (!item->IsEnabled())
            out += " [x]";
        out += "\n";
    }
    return out;
}

CAdrMemberKvoFax NamedFax(uint16_t id, const std::u16string& name, const std::u16string& number) {
    CAdrMemberKvoFax f;
    f.SetId(id);
    f.SetName(name);
    f.m_strFaxNumber = number;
    return f;
}

CAdrMemberKvoEmail NamedEmail(uint16_t id, const std::u16string& name,
                              const std::u16string& address) {
    CAdrMemberKvoEmail e;
    e.SetId(id);
    e.SetName(name);
    e.m_strMailAddress = address;
    return e;
}

CAdrMemberPcFax NamedPcFax(uint16_t id, const std::u16string& name, const std::u16string& phone) {
    CAdrMemberPcFax p;
    p.SetId(id);
    p.SetName(name);
    p.m_strPhoneNumber = phone;
    return p;
}

// Host and share are made from the name, so "a" gives "host-a" and "share-a" and servers with
// different names differ in both.
CAdrMemberKvoServer NamedServer(uint16_t id, const std::u16string& name, uint16_t type,
                                uint16_t port) {
    CAdrMemberKvoServer s;
    s.SetId(id);
    s.SetName(name);
    s.m_nServerType = type;
    s.m_strServerName = u"host-" + name;
    s.m_strShareName = u"share-" + name;
    s.m_strPath = u"\\scans";
    s.m_strLoginName = u"scan";
    s.m_nPort = port;
    return s;
}

CAdrGroupKvoFax NamedFaxGroup(uint16_t id, const std::u16string& name,
                              std::vector<uint16_t> members) {
    CAdrGroupKvoFax g;
    g.SetId(id);
    g.SetName(name);
    for (uint16_t m : members)
        g.AddMember(m);
    return g;
}

void WindowTest::Select(int category) {
    Tree().GetCategoryItem(category);
    Pump();
}

// Looks a row up by the data stored with it, not by its position, and gives -1 when no row has
// that code.
long WindowTest::Row(uint32_t code) {
    return List().FindItem(-1, wxUIntPtr(code));
}

// Clears the whole selection first, so an empty list of codes deselects everything. A missing code
// stops here with the earlier ones already selected.
void WindowTest::SelectRows(std::initializer_list<uint32_t> codes) {
    for (long r = 0; r < List().GetItemCount(); ++r)
        List().SetItemState(r, 0, wxLIST_STATE_SELECTED);
    for (uint32_t code : codes) {
        ASSERT_GE(Row(code), 0) << std::hex << code;
        List().SetItemState(Row(code), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    }
    Pump();
}

} // namespace ui_test
