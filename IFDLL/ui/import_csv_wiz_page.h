// CImportCSVWizPage (page 107): which CSV column holds which item. Shown
// only for a CSV source.
#pragma once

#include <wx/checkbox.h>
#include <wx/listbox.h>

#include <string>
#include <vector>

#include "IFDLL/csv_import.h"
#include "IFDLL/ui/import_wiz_page.h"

namespace yarnstok {

class CImportCSVWizPage : public CImportWizPage {
public:
    static constexpr int kRows = 5;
    explicit CImportCSVWizPage(CImportWizard* wizard);
    bool OnInitDialog() override;
    bool OnSetActive() override;
    bool OnWizardNext() override;

    // Row r's button (assign or unassign the selected column).
    void PressRow(int r);
    const CsvColumnMap& map() const { return map_; }
    wxListBox* columns() const { return columns_; }

private:
    void ShowRows();
    std::vector<uint32_t> ItemNameIds() const;

    CsvColumnMap map_ = kNoColumns;
    CsvColumnMap saved_ = kNoColumns;
    int32_t seen_target_ = -1;
    int32_t seen_source_ = -1;
    std::u16string seen_path_;
    bool changed_ = false;
    int read_skip_ = -1; // the title box's state at the last read; -1 none yet
    std::vector<std::u16string> first_line_;
    wxListBox* columns_ = nullptr;
    wxCheckBox* title_row_ = nullptr;
    int label_width_ = 0; // the template's width of the rows' labels
};

} // namespace yarnstok
