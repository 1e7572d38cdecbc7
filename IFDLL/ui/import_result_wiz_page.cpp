/*
 * Fetches the records to import and lists them. Each activation redraws the list and starts a
 * one-shot timer, which runs the same handler as button 1038. That handler fills the wizard's
 * result book from the line-selection dialog, the WAB reader or the MAPI reader, and Refresh then
 * rebuilds the rows from the book. Each row carries its candidate's index as item data, so sorting
 * rearranges the view and leaves the book in its own order.
 */
#include "IFDLL/ui/import_result_wiz_page.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <numeric>

#include "IFDLL/dump_log.h"
#include "IFDLL/import_rules.h"
#include "IFDLL/import_selection.h"
#include "IFDLL/lang_string.h"
#include "IFDLL/mapi_x_ctrl.h"
#include "IFDLL/ui/import_sel_line_dlg.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/ui/list_images.h"
#include "IFDLL/ui/wx_text.h"
#include "IFDLL/wab_ctrl.h"
#include "base/ascii.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kCountText = 43;
constexpr uint32_t kLimitCancelled = 62;
constexpr uint32_t kImportFailed = 64;

// Picks the list that the target fills and returns its limit. Other targets get -1, and a negative
// limit means unlimited.
int32_t TargetLimit(const CAbifData& book, int32_t target) {
    if (IsFaxTarget(target))
        return book.List<CAbifFaxData>().GetLimit();
    if (target == kTargetMyFax)
        return book.List<CAbifMyFaxData>().GetLimit();
    if (target == kTargetEMail)
        return book.List<CAbifEMailData>().GetLimit();
    return -1;
}

// Equal texts give false both ways round, as std::stable_sort requires of its comparison.
bool LessNoCase(const std::u16string& a, const std::u16string& b) {
    return kv::ascii_compare_nocase(a, b) < 0;
}

} // namespace

CImportResultWizPage::CImportResultWizPage(CImportWizard* wizard)
    : CImportWizPage(wizard, 109, 100001), timer_(this, kTimerId) {}

bool CImportResultWizPage::OnInitDialog() {
    CImportWizPage::OnInitDialog();
    list_ = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                           wxLC_REPORT | wxLC_SINGLE_SEL);
    resource()->AttachUnknownControl("IDC_1008", list_, this);
    list_->SetName("IDC_1008");
    list_->Bind(wxEVT_LIST_COL_CLICK, &CImportResultWizPage::OnColumnClick, this);
    FindControl(this, 1038)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBnClickedBtMapi(); });
    Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
        timer_.Stop();
        OnBnClickedBtMapi();
    });
    return true;
}

bool CImportResultWizPage::OnSetActive() {
    CImportWizard& w = wizard();
    // The result book belongs to one set of target, source and path. A change in any of them drops
    // the old records and the count, while coming back with the same three shows the earlier
    // result until the timer fires.
    if (w.target != seen_target_ || w.source_kind != seen_source_ || w.path != seen_path_) {
        seen_target_ = w.target;
        seen_source_ = w.source_kind;
        seen_path_ = w.path;
        w.result.RemoveAll();
        w.chosen_count = 0;
    }
    Refresh();
    // The handler may open a modal dialog, so it runs from the event loop after this method has
    // returned, not in the middle of the page change.
    timer_.StartOnce(100);
    return true;
}

void CImportResultWizPage::Refresh() {
    CImportWizard& w = wizard();
    const std::u16string format = LoadLangString(kCountText);
    FindControl(this, 1016)
        ->SetLabel(wxString::Format(wxString::FromUTF8(Utf16ToUtf8(format)), int(w.chosen_count)));
    FindControl(this, 1038)->Show();
    FindControl(this, 1038)->Enable();

    list_->Freeze();
    // ClearAll removes the columns as well as the rows, so they are added again below.
    list_->ClearAll();
    if (w.target == kTargetMyFax)
        AppendColumns(*list_, w.target, {150, 150, 100, 100});
    else
        AppendColumns(*list_, w.target, {200, 200});
    list_->AssignImageList(MakeListImages(w.target), wxIMAGE_LIST_SMALL);
    const int32_t n = CandidateCount(w.result, w.target);
    for (int32_t i = 0; i < n; ++i) {
        const auto texts = CandidateTexts(w.result, w.target, i);
        const long row =
            list_->InsertItem(i, ToWx(FlattenLineBreaks(texts[0])), ItemImage(w.target));
        for (size_t c = 1; c < texts.size(); ++c)
            list_->SetItem(row, int(c), ToWx(FlattenLineBreaks(texts[c])));
        // SortBy reads this index back to find the row's candidate.
        list_->SetItemData(row, i);
    }
    list_->Thaw();
    // No column has the number -1, so SortBy takes column 0 as new and every refresh ends in
    // ascending order on it.
    sort_column_ = -1;
    SortBy(0);
    Layout();
}

void CImportResultWizPage::SortBy(int column) {
    CImportWizard& w = wizard();
    // A new column starts ascending; the same column uses the direction that the previous call
    // flipped. After a refresh, a first click on column 0 therefore sorts descending, and a click
    // on column 1 ascending.
    if (column != sort_column_) {
        ascending_ = true;
        sort_column_ = column;
    }
    // Rows in the order of the column's texts, rebuilt in place.
    const int n = list_->GetItemCount();
    std::vector<int32_t> order(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        order[size_t(i)] = int32_t(list_->GetItemData(i));
    // A candidate with fewer texts than the column number sorts as an empty string.
    auto text = [&](int32_t index) {
        const auto t = CandidateTexts(w.result, w.target, index);
        return size_t(column) < t.size() ? t[size_t(column)] : std::u16string();
    };
    const bool up = ascending_;
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
        // Descending order swaps the arguments instead of negating the result. Negation would make
        // equal texts compare as less both ways and break the sort's ordering rule.
        return up ? LessNoCase(text(a), text(b)) : LessNoCase(text(b), text(a));
    });
    list_->Freeze();
    for (int i = 0; i < n; ++i) {
        // Rows are overwritten, not moved. With order {2, 0, 1}, row 0 gets the texts of candidate
        // 2 and the item data 2. The texts come from the result book, so rows already overwritten
        // do no harm.
        const auto texts = CandidateTexts(w.result, w.target, order[size_t(i)]);
        for (size_t c = 0; c < texts.size(); ++c)
            list_->SetItem(i, int(c), ToWx(FlattenLineBreaks(texts[c])),
                           c == 0 ? ItemImage(w.target) : -1);
        list_->SetItemData(i, order[size_t(i)]);
    }
    MarkSortColumn(*list_, column, ascending_);
    list_->Thaw();
    // Flipped after the arrow is drawn: from here on ascending_ is the direction for the next
    // click on this column.
    ascending_ = !ascending_;
}

void CImportResultWizPage::OnColumnClick(wxListEvent& e) {
    SortBy(e.GetColumn());
}

void CImportResultWizPage::OnBnClickedBtMapi() {
    DumpLog().Info(CDumpLog::kImport, "OnBnClickedBtMapi: Start\n");
    CImportWizard& w = wizard();
    uint32_t result = 0;
    if (w.source_kind == kSourceCsv) {
        CImportSelLineDlg dialog(this, w.target, w.candidates, w.options,
                                 TargetLimit(w.result, w.target), w.flags, &w.result);
        // Cancel leaves the wizard's records, count and flags as they were. After OK the flags are
        // kept and handed to the dialog at its next opening.
        if (dialog.DoModal() == wxID_OK) {
            w.result.RemoveAll();
            w.result.AppendAll(dialog.selection().result());
            w.chosen_count = dialog.selection().chosen_count();
            w.flags = dialog.selection().flags();
            Refresh();
        }
    } else {
        // The reader fills a scratch book without limits on these lists, so the wizard's own
        // limits first apply at AppendAll below. A failed or cancelled read leaves the earlier
        // result untouched.
        CAbifData read;
        read.MyFax().SetLimit(-1);
        read.Fax().SetLimit(-1);
        read.EMail().SetLimit(-1);
        if (w.source_kind == kSourceWab) {
            CWabCtrl wab;
            result = wab.Run(this, w.path, w.target, read);
        } else {
            CMapiXCtrl mapi;
            result = mapi.Run(this, w.path, w.target, read);
        }
        if (result == 0) {
            w.result.RemoveAll();
            const bool cut = w.result.AppendAll(read) != ABIF_OK;
            // Counted from the result book after the append, so the number covers what went in and
            // not all that was read.
            w.chosen_count = CandidateCount(w.result, w.target);
            if (cut)
                LangMessageBoxFormat(kv::ui::MB_OK | kv::ui::MB_ICONWARNING, 0, kLimitCancelled,
                                     int(TargetLimit(w.result, w.target)));
            Refresh();
        } else if (result != ABIF_ERR_CANCELLED) {
            DumpLog().Error(CDumpLog::kImport, "OnBnClickedBtMapi: Error(WAB or MAPI) %08x\n",
                            result);
            LangMessageBox(kImportFailed, kv::ui::MB_OK | kv::ui::MB_ICONWARNING);
        }
    }
    // Only a failed read disables the button. For CSV result stays 0, so the button is enabled
    // even after the dialog is cancelled.
    if (wxWindow* finish = sheet()->FindWindow(wxID_FORWARD))
        finish->Enable(result == 0 || result == ABIF_ERR_CANCELLED);
    DumpLog().Info(CDumpLog::kImport, "OnBnClickedBtMapi: End\n");
}

bool CImportResultWizPage::OnWizardFinish() {
    // The wizard starts with ABIF_ERR_CANCELLED; this zero is what marks a finished run.
    wizard().result_code = 0;
    return true;
}

} // namespace yarnstok
