// The editor's dialogs in tests: a user folder whose prompt script answers
// and logs every box, the texts of the boxes logged, and what tests need
// to drive a dialog shown without its modal loop.
#pragma once

#include <gtest/gtest.h>

#include <wx/listctrl.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "tests/support/user_folder.h"

class CQuillmereDialog;

namespace dialogs_test {

// One box as the prompt log holds it.
struct LoggedBox {
    uint32_t id = 0;
    std::string answer;
    std::string text; // line breaks as "\n"
};

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override;
    // The prompt script's rules (every other box gets its default answer).
    void Script(const std::string& rules) { user_->Script(rules); }
    std::vector<LoggedBox> Boxes() const;
    std::vector<uint32_t> Messages() const { return user_->Messages(); }
    void ClearBoxes() const { user_->ClearLog(); }
    // Loads and shows dialog without a modal loop; false when it cannot.
    bool Open(CQuillmereDialog& dialog);
    // The dialog's picture in test-artifacts/quillmere/<name>.png.
    void Screenshot(wxWindow* window, const std::string& name);

    kv::test::TempDir dir_{"quillmeredlg"};
    kv::test::ScopedEnv env_;
    std::unique_ptr<kv::test::UserFolder> user_;
};

// Selects exactly the rows of list (focusing the last one).
void SelectRows(wxListCtrl& list, const std::vector<long>& rows);
// The texts of column c of every row, from the top.
std::vector<std::string> ColumnTexts(wxListCtrl& list, int c);
// The title of column c.
std::string ColumnTitle(wxListCtrl& list, int c);
// The screen point in the middle of row's label.
wxPoint RowPoint(wxListCtrl& list, long row);

} // namespace dialogs_test
