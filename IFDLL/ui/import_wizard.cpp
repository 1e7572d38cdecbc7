/*
 * Builds the wizard and the state its pages share, and gives the pages two helpers. The pages hold
 * no copies of the source, target or result for one another; they reach them through WizardOf.
 */
#include "IFDLL/ui/import_wizard.h"

#include <wx/stattext.h>

#include "IFDLL/ui/import_csv_wiz_page.h"
#include "IFDLL/ui/import_file_type_wiz_page.h"
#include "IFDLL/ui/import_result_wiz_page.h"
#include "IFDLL/ui/import_select_wiz_page.h"
#include "IFDLL/ui/l10n_dialog.h"
#include "IFDLL/yarnstok_app.h"

namespace yarnstok {

namespace {

bool HelpAvailable() {
    const CYarnstokApp* app = CYarnstokApp::Get();
    return app != nullptr && !app->IsHelpPlaceholder();
}

template <class R> void CopyLimit(CAbifData& to, const CAbifData& from) {
    to.List<R>().SetLimit(from.List<R>().GetLimit()); // negative: unlimited
}

} // namespace

// HelpAvailable is asked twice because the base class needs the answer before has_help exists.
// result_code starts as cancelled, so closing the wizard without Finish reports that.
CImportWizard::CImportWizard(wxWindow* parent, int32_t source, std::u16string path_,
                             int32_t target_mask, int32_t options_, const CAbifData& limits_from)
    : CL10NPropSheet(parent, wxString(), HelpAvailable()), source_kind(source),
      path(std::move(path_)), target(target_mask), options(options_),
      result_code(ABIF_ERR_CANCELLED), has_help(HelpAvailable()) {
    // Only the limits are taken over; the result book itself starts without the caller's records.
    CopyLimit<CAbifMyFaxData>(result, limits_from);
    CopyLimit<CAbifMyFaxGroupData>(result, limits_from);
    CopyLimit<CAbifFaxData>(result, limits_from);
    CopyLimit<CAbifFaxGroupData>(result, limits_from);
    CopyLimit<CAbifEMailData>(result, limits_from);
    CopyLimit<CAbifEMailGroupData>(result, limits_from);
    CopyLimit<CAbifServerAddressData>(result, limits_from);
    CopyLimit<CAbifEMailSubjectData>(result, limits_from);
    CopyLimit<CAbifEMailBodyData>(result, limits_from);
    SetTitle("Import Wizard");
    AddPage(new CImportFileTypeWizPage(this));
    AddPage(new CImportSelectWizPage(this));
    AddPage(new CImportCSVWizPage(this));
    // The result page comes last, as it works from the source, path and target that the earlier
    // pages store.
    AddPage(new CImportResultWizPage(this));
}

void SetHeadingFont(wxWindow* page, CImportWizard& wizard) {
    // A page without control 1039 is left as it is.
    wxWindow* heading = FindControl(page, 1039);
    if (heading == nullptr)
        return;
    // The bold font is derived from the first page that asks and then shared by the others.
    if (!wizard.heading_font.IsOk()) {
        wizard.heading_font = page->GetFont();
        wizard.heading_font.SetWeight(wxFONTWEIGHT_BOLD);
    }
    heading->SetFont(wizard.heading_font);
}

// The cast is unchecked, so the page must sit in a CImportWizard; with another kind of sheet the
// behaviour is undefined.
CImportWizard& WizardOf(const CL10NPropPage* page) {
    return *static_cast<CImportWizard*>(page->sheet());
}

} // namespace yarnstok
