// The about box and the settings box in this process, on the shared
// display: what their controls hold.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "Launcher/about_dlg.h"
#include "Launcher/launcher_ids.h"
#include "platform/ui/lang_template_wx.h"
#include "tests/support/wx/wx_host.h"

namespace {

using namespace launcher;

// Checks the box with the program's own version record, then with a made-up one whose version is
// under the second translation, and last with one that holds no product version.
TEST(LauncherAboutGui, ShowsTheProductInBoldTheProgramAndTheStoredVersion) {
    ASSERT_TRUE(kv::test::StartWx()) << "needs a display (xvfb-run)";
    // A pair names its table by its two numbers in hexadecimal: 0x0409 and 0x04B0 lead to
    // "040904b0", 0x0412 and 0x03B5 to "041203b5".
    static constexpr VersionTranslation translations[] = {{0x0409, 0x04B0}, {0x0412, 0x03B5}};
    // This table is found first but has no "ProductVersion", so the search must go on to the next
    // translation and must not settle for "9, 9".
    static constexpr VersionString first[] = {{"FileVersion", "9, 9"}};
    static constexpr VersionString second[] = {{"ProductVersion", "3, 7, 2, 1"}};
    static constexpr VersionStringTable tables[] = {{"040904b0", first}, {"041203b5", second}};
    for (const VersionRecord& record :
         {LauncherVersionRecord(), VersionRecord{translations, tables}}) {
        CAboutDlg* dlg = new CAboutDlg(nullptr, record);
        ASSERT_TRUE(dlg->Create());
        auto* product = kv::ui::Control<wxStaticText>(dlg, IDC_PRODUCT);
        auto* program = kv::ui::Control<wxStaticText>(dlg, IDC_PROGRAM);
        auto* version = kv::ui::Control<wxStaticText>(dlg, IDC_VERSION);
        auto* logo = kv::ui::Control<wxStaticBitmap>(dlg, IDC_LOGO);
        // Stops the test before a missing control is used through a null pointer.
        ASSERT_TRUE(product && program && version && logo);
        EXPECT_EQ(product->GetLabel(), "Kelo Vekar Pelvorant M5570 QD");
        EXPECT_EQ(product->GetFont().GetPointSize(), 18);
        EXPECT_EQ(product->GetFont().GetWeight(), wxFONTWEIGHT_BOLD);
        EXPECT_EQ(program->GetLabel(), "Launcher");
        // Two tables mark the made-up record, so the program's own must not come to have two.
        const wxString expected =
            record.tables.size() == 2 ? "Version 3, 7, 2, 1" : "Version 1, 0, 0, 1";
        EXPECT_EQ(version->GetLabel(), expected);
        EXPECT_EQ(logo->GetBitmap().GetSize(), wxSize(118, 33)) << "icon 189";
        dlg->Destroy();
    }
    // No translation with a version: the template's line stays.
    static constexpr VersionStringTable none[] = {{"040904b0", first}};
    CAboutDlg* dlg = new CAboutDlg(nullptr, VersionRecord{translations, none});
    ASSERT_TRUE(dlg->Create());
    EXPECT_EQ(kv::ui::Control<wxStaticText>(dlg, IDC_VERSION)->GetLabel(), "Version 1.0");
    dlg->Destroy();
    // wx defers the deletion of top-level windows, so events are run once more before the test
    // ends.
    kv::test::PumpWx(50);
}

} // namespace
