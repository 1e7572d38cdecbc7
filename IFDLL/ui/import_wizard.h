// CImportWizard: the four-page import wizard that Abif_Import runs. It owns
// what the pages share: the source and path, the target, the candidates
// read from a CSV file, the line selection, and the result book that Finish
// hands to the caller.
#pragma once

#include <wx/font.h>

#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/csv_candidates.h"
#include "IFDLL/ui/l10n_prop_sheet.h"

namespace yarnstok {

enum ImportSource : int32_t { kSourceCsv = 0, kSourceWab = 1, kSourceMapi = 2 };

class CImportWizard : public CL10NPropSheet {
public:
    // Builds the four pages; throws CResourceException when a page template
    // is missing. limits_from: the caller's container, whose nine limits
    // the result book takes (negative ones unlimited).
    CImportWizard(wxWindow* parent, int32_t source, std::u16string path, int32_t target_mask,
                  int32_t options, const CAbifData& limits_from);

    int32_t source_kind;
    std::u16string path;
    int32_t target; // the caller's mask until the destination page sets a kind
    int32_t options;
    CCsvCandidates candidates;
    std::vector<int32_t> flags;
    int32_t chosen_count = 0;
    CAbifData result;
    uint32_t result_code;
    int32_t first_line = 1;
    wxFont heading_font;
    bool has_help;
};

// The pages' common steps.
void SetHeadingFont(wxWindow* page, CImportWizard& wizard);
CImportWizard& WizardOf(const CL10NPropPage* page);

} // namespace yarnstok
