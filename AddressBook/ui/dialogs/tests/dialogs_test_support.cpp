/*
 * Gives each dialog test its own user folder and turns the prompt log kept there into records the
 * tests can compare. SetUp has to finish without a skip before Boxes is called, since it creates
 * user_. Open shows a dialog without a modal loop and pumps events before the test goes on; the
 * free functions select and read list rows directly.
 */
#include "AddressBook/ui/dialogs/tests/dialogs_test_support.h"

#include <sstream>

#include "AddressBook/ui/dialogs/quillmere_dialog.h"
#include "tests/support/wx/wx_host.h"

namespace dialogs_test {

void DialogTest::SetUp() {
    // The skip returns from SetUp with user_ still null, so a derived SetUp has to check IsSkipped
    // before it goes on.
    if (!kv::test::StartWx())
        GTEST_SKIP() << "no DISPLAY (the gui tests run under xvfb-run)";
    user_ = std::make_unique<kv::test::UserFolder>(env_, dir_.path());
    user_->Script("");
}

std::vector<LoggedBox> DialogTest::Boxes() const {
    std::vector<LoggedBox> boxes;
    std::istringstream in(user_->Log());
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream parts(line);
        std::string f;
        while (std::getline(parts, f, '\t'))
            fields.push_back(f);
        // A line counts as a box when it has at least five tab-separated fields and begins with a
        // digit. Field 0 is the id, 1 the answer and 4 the text.
        if (fields.size() < 5 || fields[0].empty() || !isdigit(uint8_t(fields[0][0])))
            continue;
        boxes.push_back({uint32_t(std::stoul(fields[0])), fields[1], fields[4]});
    }
    return boxes;
}

bool DialogTest::Open(CQuillmereDialog& dialog) {
    if (!dialog.Create())
        return false;
    dialog.Show();
    kv::test::PumpWx(50);
    return true;
}

void DialogTest::Screenshot(wxWindow* window, const std::string& name) {
    kv::test::PumpWx(50);
    EXPECT_TRUE(kv::test::SaveScreenshot(window, std::string(KV_SOURCE_DIR) +
                                                     "/test-artifacts/quillmere/" + name + ".png"));
}

void SelectRows(wxListCtrl& list, const std::vector<long>& rows) {
    // Setting the state of one row leaves the others alone, so an earlier selection has to be
    // cleared first.
    for (long r = 0; r < list.GetItemCount(); ++r)
        list.SetItemState(r, 0, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    for (long r : rows)
        list.SetItemState(r, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                          wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
}

std::vector<std::string> ColumnTexts(wxListCtrl& list, int c) {
    std::vector<std::string> texts;
    for (long r = 0; r < list.GetItemCount(); ++r)
        texts.push_back(list.GetItemText(r, c).utf8_string());
    return texts;
}

std::string ColumnTitle(wxListCtrl& list, int c) {
    wxListItem item;
    item.SetMask(wxLIST_MASK_TEXT);
    list.GetColumn(c, item);
    return item.GetText().utf8_string();
}

wxPoint RowPoint(wxListCtrl& list, long row) {
    wxRect r;
    list.GetItemRect(row, r, wxLIST_RECT_LABEL);
    return list.ClientToScreen(wxPoint(r.x + 10, r.y + r.height / 2));
}

} // namespace dialogs_test
