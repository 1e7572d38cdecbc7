/*
 * Lets the user assign CSV columns to the items of a record, then reads the file with that
 * assignment. OnSetActive loads the first line into the column list and drops the assignment when
 * target, source or path has changed. PressRow edits map_, which holds a column index per row or a
 * negative value for none, and ShowRows redraws the rows from it. OnWizardNext insists on name and
 * number, and reads the file again only if something has changed.
 */
#include "IFDLL/ui/import_csv_wiz_page.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>

#include "IFDLL/import_rules.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/ui/wx_text.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kBadCsvMessage = 63;
constexpr uint32_t kAssignFor = 68;
constexpr uint32_t kAssignItem = 69;
constexpr uint32_t kAssignText = 16;
constexpr uint32_t kCancelText = 17;

// Labels of the rows by target kind.
std::vector<uint32_t> RowLabelIds(int32_t target) {
    // The length of the list decides how many rows are shown: four for kTargetMyFax, two for the
    // other known targets, none otherwise. It must not exceed kRows.
    switch (target) {
    case kTargetFaxOnly:
        return {37, 39};
    case kTargetMyFax:
        return {19, 21, 23, 25};
    case kTargetFax:
        return {29, 31};
    case kTargetEMail:
        return {33, 35};
    default:
        return {};
    }
}

uint32_t HeadingId(int32_t target) {
    if (target == kTargetMyFax)
        return 65;
    return target == kTargetEMail ? 67 : 66;
}

} // namespace

CImportCSVWizPage::CImportCSVWizPage(CImportWizard* wizard) : CImportWizPage(wizard, 107, 100000) {}

bool CImportCSVWizPage::OnInitDialog() {
    CImportWizPage::OnInitDialog();
    columns_ = Control<wxListBox>(this, 1004);
    title_row_ = Control<wxCheckBox>(this, 1007);
    // The row is captured by value, because the loop variable is gone by the time a button is
    // pressed.
    for (int r = 0; r < kRows; ++r)
        FindControl(this, 501 + r)->Bind(wxEVT_BUTTON, [this, r](wxCommandEvent&) { PressRow(r); });
    // Taken before ShowRows first runs, since that overwrites the labels' minimum width.
    label_width_ = FindControl(this, 506)->GetMinSize().x;
    return columns_ && title_row_;
}

// Indexed by kCsvName and kCsvNumber in OnWizardNext, so the order must follow those two.
std::vector<uint32_t> CImportCSVWizPage::ItemNameIds() const {
    switch (wizard().target) {
    case kTargetFaxOnly:
        return {36, 38};
    case kTargetMyFax:
        return {18, 20};
    case kTargetFax:
        return {28, 30};
    default:
        return {32, 34};
    }
}

bool CImportCSVWizPage::OnSetActive() {
    CImportWizard& w = wizard();
    if (w.source_kind != kSourceCsv)
        return false;
    changed_ = false;
    if (w.target != seen_target_ || w.source_kind != seen_source_ || w.path != seen_path_) {
        seen_target_ = w.target;
        seen_source_ = w.source_kind;
        seen_path_ = w.path;
        changed_ = true;
    }
    if (changed_)
        map_ = kNoColumns;
    // The state that OnWizardNext compares with to see whether the user changed an assignment.
    saved_ = map_;
    if (w.first_line == 1) {
        const uint32_t r = ReadCsvFirstLine(Utf16ToUtf8(w.path), first_line_);
        if (r != 0) {
            // A file that can't be read ends the wizard: the code is left in result_code and
            // Cancel is pressed for the user.
            w.result_code = r;
            sheet()->PressCancel();
            return true;
        }
    }
    FindControl(this, 1039)->SetLabel(ToWx(LoadLangString(HeadingId(w.target))));
    columns_->Clear();
    for (const auto& f : first_line_)
        columns_->Append(ToWx(FlattenLineBreaks(f)));
    // With a column selected from the start, an assign button works at once.
    if (!first_line_.empty())
        columns_->SetSelection(0);
    ShowRows();
    Layout();
    return true;
}

void CImportCSVWizPage::ShowRows() {
    const auto labels = RowLabelIds(wizard().target);
    // The template's label width is the Windows font's; at a larger desktop
    // font a label held to it wraps, and the row's height shows only its
    // first line ("Phone" of "Phone Number:"). The labels share the widest
    // one's width, so that the buttons stay in one column.
    int width = label_width_;
    for (int r = 0; r < kRows; ++r) {
        const bool used = size_t(r) < labels.size();
        // Row r owns label 506 + r, button 501 + r and text 511 + r; row 2 has 508, 503 and 513.
        for (int base : {506, 501, 511}) {
            wxWindow* c = FindControl(this, base + r);
            c->Show(used);
            c->Enable(used);
        }
        if (used) {
            wxWindow* label = FindControl(this, 506 + r);
            label->SetLabel(ToWx(LoadLangString(labels[size_t(r)])));
            width = std::max(width, label->GetBestSize().x);
        }
        const int32_t column = map_[size_t(r)];
        // The sign is tested first, because -1 turned unsigned would be a huge index. A column
        // beyond the list shows as unassigned.
        const bool assigned = column >= 0 && unsigned(column) < columns_->GetCount();
        Control<wxTextCtrl>(this, 511 + r)
            ->ChangeValue(assigned ? columns_->GetString(unsigned(column)) : wxString());
        FindControl(this, 501 + r)
            ->SetLabel(ToWx(LoadLangString(assigned ? kCancelText : kAssignText)));
    }
    // A second pass, because the widest label is known only after all rows have been measured.
    for (int r = 0; r < kRows; ++r)
        FindControl(this, 506 + r)->SetMinSize(wxSize(width, -1));
}

void CImportCSVWizPage::PressRow(int r) {
    // The button toggles: an assigned row is released, a free one takes the selected column.
    if (map_[size_t(r)] >= 0) {
        map_[size_t(r)] = -1;
    } else {
        const int sel = columns_->GetSelection();
        if (sel == wxNOT_FOUND)
            return;
        // A column serves one row at most, so it is taken from its former owner. If row 0 holds
        // column 2 and row 1 is pressed with column 2 selected, row 0 becomes -1 and row 1 gets 2.
        for (int other = 0; other < kRows; ++other)
            if (map_[size_t(other)] == sel) {
                map_[size_t(other)] = -1;
                break;
            }
        map_[size_t(r)] = sel;
    }
    ShowRows();
}

bool CImportCSVWizPage::OnWizardNext() {
    CImportWizard& w = wizard();
    if (map_[kCsvName] < 0 || map_[kCsvNumber] < 0) {
        std::u16string text = LoadLangString(kAssignFor);
        const auto names = ItemNameIds();
        // Collects the missing items into one message, so with both unassigned the user sees two
        // lines below the heading.
        for (int item : {kCsvName, kCsvNumber})
            if (map_[size_t(item)] < 0) {
                // String 69 is "%s\n": the item's name on a line of its own.
                std::u16string line = LoadLangString(kAssignItem);
                const size_t at = line.find(u"%s");
                if (at != std::u16string::npos)
                    line.replace(at, 2, LoadLangString(names[size_t(item)]));
                text += line;
            }
        kv::ui::MessageBoxById(this, kAssignFor, Utf16ToUtf8(text),
                               Utf16ToUtf8(LoadLangString(kCaptionStringId)),
                               kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
        return false;
    }
    if (map_ != saved_)
        changed_ = true;
    // The title box decides whether the first line is a record: a toggle
    // alone must read the file again, or the title would be imported (or
    // the first record lost).
    const int skip = title_row_->GetValue() ? 1 : 0;
    // read_skip_ starts at -1, which neither state of the box equals, so the first Next reads the
    // file.
    if (skip != read_skip_)
        changed_ = true;
    if (changed_) {
        const uint32_t r = ReadCsvAll(Utf16ToUtf8(w.path), w.target, w.candidates, map_, skip != 0);
        // On failure changed_ stays true and read_skip_ and saved_ keep their old values, so
        // pressing Next again retries the read.
        if (r != 0) {
            LangMessageBox(kBadCsvMessage, kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
            return false;
        }
        read_skip_ = skip;
        saved_ = map_;
        changed_ = false;
        // The earlier choice was made from the old candidates and no longer fits the new ones.
        w.result.RemoveAll();
        w.chosen_count = 0;
        w.flags.clear();
    }
    w.first_line = 1;
    return true;
}

} // namespace yarnstok
