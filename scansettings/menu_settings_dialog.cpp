/*
 * Runs the modeless scan settings dialog on one MenuSettings record. Create has to succeed before
 * OnInitDialog, which loads the record and fills the controls from it. List and check box handlers
 * copy each change into the record at once, while the typed folder is copied only by the scan
 * source and image type handlers and by OK. OK reads the controls again, checks the folder and
 * saves before it closes with 1; Cancel and the window frame close with 2. The closed_ flag lets
 * the closing run only once.
 */
#include "scansettings/menu_settings_dialog.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/iconbndl.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "base/ascii.h"
#include "platform/ui/folder_dialog.h"
#include "platform/ui/prompt.h"
#include "scansettings/folder_browse_dialog.h"
#include "scansettings/folder_text.h"
#include "scansettings/palimbe_strings.h"
#include "scansettings/scan_driver.h"

#include "scansettings/res/palimbe_icon.xpm"

namespace {

// Icon 128 at the large and the small icon size.
wxIconBundle PalimbeIcons() {
    // Both sizes are scaled from the full image, so the 16 pixel icon does not inherit the losses
    // of the 32 pixel one.
    wxImage large(palimbe_icon_xpm);
    wxIconBundle icons;
    for (int size : {32, 16}) {
        wxIcon icon;
        icon.CopyFromBitmap(wxBitmap(large.Scale(size, size, wxIMAGE_QUALITY_HIGH)));
        icons.AddIcon(icon);
    }
    return icons;
}

// The text ends at its first NUL, and bytes that are not valid UTF-8 give an empty wxString.
wxString Wx(const std::string& s) {
    return wxString::FromUTF8(s.c_str());
}

// The buffer is held in a named variable because data() points into it until the copy is made.
std::string Utf8(const wxString& s) {
    const wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

bool IsJapanese(const std::string& language) {
    return kv::ascii_equal_nocase(language, "jpn");
}

// The list index is stored as ColorMode, from 0 for full color to 3 for line art, so a new order
// here would change the meaning of saved records.
constexpr uint32_t kImageTypes[] = {kTextFullColor, kTextGrayscale, kTextErrorDiffusion,
                                    kTextLineArt};
// The list index is the stored paper size; the texts are not in number order.
constexpr uint32_t kPapers[] = {kTextA4, kTextA5, kTextB5, kTextLetter, kTextExecutive, kTextLegal};

// Every control of dialog 129, in the order the tests and the layout use.
constexpr int kControls[] = {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007,
                             1008, 1009, 3,    1010, 5,    1,    2,    4};

} // namespace

CMenuSettingsDialog::CMenuSettingsDialog(LocaleProgram program, std::function<void(int)> on_close)
    : program_(std::move(program)), onClose_(std::move(on_close)) {}

CMenuSettingsDialog::~CMenuSettingsDialog() = default;

// Gives null when the id is absent or belongs to another class. Create tests the lists, the edit
// and the check box once, so that later code can use the result without a check.
template <class T> T* CMenuSettingsDialog::Ctrl(int id) const {
    return dynamic_cast<T*>(FindWindow(id));
}

// A false result comes before any handler is bound and leaves the window object to the caller, who
// has to Destroy it.
bool CMenuSettingsDialog::Create() {
    if (!wxXmlResource::Get()->LoadDialog(this, nullptr, "129"))
        return false;
    // A resource that lacks a control is no dialog 129.
    for (int id : kControls)
        if (FindWindow(id) == nullptr)
            return false;
    // An id on a control of the wrong class passes the loop above but would give a null pointer in
    // the handlers.
    if (!Ctrl<wxChoice>(IDC_SCAN_FROM) || !Ctrl<wxChoice>(IDC_IMAGE_TYPE) ||
        !Ctrl<wxChoice>(IDC_RESOLUTION) || !Ctrl<wxChoice>(IDC_PAPER) ||
        !Ctrl<wxTextCtrl>(IDC_FOLDER) || !Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION))
        return false;
    // The size in the resource is the client area's, as a dialog template's is.
    SetClientSize(ConvertDialogToPixels(wxSize(223, 130)));
    // The resource numbers its buttons 1 and 2, not wxID_OK and wxID_CANCEL, so wxDialog has to be
    // told which ones play those parts.
    SetAffirmativeId(IDC_OK);
    SetEscapeId(IDC_CANCEL);
    // Command events travel up from a control to its parent, so all the handlers can be bound on
    // the dialog by control id.
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnOK(); }, IDC_OK);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { CloseDialog(2); }, IDC_CANCEL);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); }, IDC_BROWSE);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnHelp(); }, IDC_HELP);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { OnDefaults(); }, IDC_DEFAULTS);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnScanSourceChanged(); }, IDC_SCAN_FROM);
    Bind(
        wxEVT_CHOICE, [this](wxCommandEvent&) { OnImageTypeChanged(); }, IDC_IMAGE_TYPE);
    // Resolution holds the dpi value, unlike the other lists, whose index is stored. The lookup
    // relies on FillControls adding the items in the order of kOfferedResolutions.
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent&) {
            wxChoice* list = Ctrl<wxChoice>(IDC_RESOLUTION);
            int sel = list->GetSelection();
            if (sel != wxNOT_FOUND)
                settings_.Resolution = kOfferedResolutions[sel];
        },
        IDC_RESOLUTION);
    Bind(
        wxEVT_CHOICE,
        [this](wxCommandEvent&) {
            int sel = Ctrl<wxChoice>(IDC_PAPER)->GetSelection();
            if (sel != wxNOT_FOUND)
                settings_.PaperSize = uint32_t(sel);
        },
        IDC_PAPER);
    Bind(
        wxEVT_CHECKBOX,
        [this](wxCommandEvent&) {
            settings_.OpenApplication = Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->GetValue() ? 1 : 0;
        },
        IDC_OPEN_APPLICATION);
    // ChangeValue sends no wxEVT_TEXT, so the program's own writes to the edit do not come here.
    // Code that puts a new folder in the edit must set lastFolderText_ itself.
    Bind(
        wxEVT_TEXT, [this](wxCommandEvent&) { OnFolderText(); }, IDC_FOLDER);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { CloseDialog(2); });
    // Enter presses OK wherever the focus is but on another button, which
    // Enter presses itself; Escape is the dialog's own (SetEscapeId).
    Ctrl<wxButton>(IDC_OK)->SetDefault();
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if ((key == WXK_RETURN || key == WXK_NUMPAD_ENTER) && !event.HasAnyModifiers() &&
            dynamic_cast<wxButton*>(FindFocus()) == nullptr) {
            wxWindow* ok = FindWindow(GetAffirmativeId());
            // Enter is swallowed even when OK is disabled, as it is without a scan driver.
            if (ok && ok->IsEnabled()) {
                wxCommandEvent click(wxEVT_BUTTON, GetAffirmativeId());
                click.SetEventObject(ok);
                ok->ProcessWindowEvent(click);
            }
            return;
        }
        // A char hook event that is not skipped would never reach the focused control as a key
        // press.
        event.Skip();
    });
    return true;
}

std::string CMenuSettingsDialog::Text(uint32_t id) const {
    std::string text;
    LocaleLoadCString(program_, id, text);
    return text;
}

void CMenuSettingsDialog::OnInitDialog() {
    CentreOnScreen();
    SetIcons(PalimbeIcons());
    SetTitle(Wx(Text(kTextTitle)));
    // The names come before LoadSettings because both reading and writing the key store need them.
    names_ = LoadMenuSettingsNames(program_);
    LoadSettings(settings_);

    constexpr std::pair<int, uint32_t> kTexts[] = {{1000, kTextScanFrom},
                                                   {1002, kTextImageType},
                                                   {1004, kTextResolution},
                                                   {1006, kTextPaperSize},
                                                   {1008, kTextOutputDestination},
                                                   {1010, kTextOpenOutput},
                                                   {3, kTextBrowse},
                                                   {1, kTextOk},
                                                   {2, kTextCancel},
                                                   {4, kTextHelp},
                                                   {5, kTextDefaults}};
    for (const auto& [id, text] : kTexts)
        FindWindow(id)->SetLabel(Wx(Text(text)));

    // Cancel and Help are left out of the disabled controls, so the user can still leave the
    // dialog. Initialization goes on after the message, and the greyed controls show the stored
    // settings.
    if (!IsScanDriverRegistered(program_, &twainWindow_)) {
        for (int id : {1000, 1001, 1002, 1003, 1004, 1005, 1006, 1007, 1008, 1009, 3, 1010, 1, 5})
            FindWindow(id)->Disable();
        ShowMessage(kTextNoDriver, kv::ui::MB_ICONERROR);
    }
    // The edit's limit is kept by OnFolderText: GTK's own length limit would
    // also cut a longer folder from the key store, which is shown whole.
    FillControls();

    helpFile_ = std::make_unique<CHtmlHelpFile>(PalimbeHelpFolders(program_.module_path),
                                                Text(kTextHelpFile), LocaleUserLanguage());
    if (!helpFile_->CanOpen())
        FindWindow(IDC_HELP)->Disable();

    HideScanSourceRow();

    // What the dialog manager does: the first enabled control takes the focus.
    for (int id : {1003, 1005, 1007, 1009, 3, 1010, 5, 1, 2, 4}) {
        // The disabling and hiding above must be finished before this search. With a driver, focus
        // goes to the image type list, 1003; without one, every id up to 1 is disabled and Cancel,
        // 2, takes it.
        wxWindow* w = FindWindow(id);
        if (w->IsEnabled() && w->IsShown()) {
            w->SetFocus();
            break;
        }
    }
}

DialogLayout CMenuSettingsDialog::CurrentLayout() const {
    DialogLayout layout;
    for (int id : kControls) {
        // The position is relative to the parent, the same base that SetSize uses in
        // HideScanSourceRow.
        wxRect r = FindWindow(id)->GetRect();
        layout.controls[id] = {r.x, r.y, r.width, r.height};
    }
    wxSize client = GetClientSize();
    layout.clientWidth = client.x;
    layout.clientHeight = client.y;
    return layout;
}

void CMenuSettingsDialog::HideScanSourceRow() {
    // The whole new layout is worked out from one snapshot before any control moves, so no new
    // place depends on a control already moved.
    DialogLayout after = CloseScanSourceGap(CurrentLayout());
    FindWindow(IDC_SCAN_FROM_LABEL)->Hide();
    // The hidden list keeps its items and selection, because OnOK still reads ScanType from it.
    FindWindow(IDC_SCAN_FROM)->Hide();
    for (const auto& [id, r] : after.controls) {
        if (id == IDC_SCAN_FROM_LABEL || id == IDC_SCAN_FROM)
            continue;
        FindWindow(id)->SetSize(r.x, r.y, r.width, r.height);
    }
    SetClientSize(after.clientWidth, after.clientHeight);
}

void CMenuSettingsDialog::SetDefaults(MenuSettings& record) {
    SetMenuSettingsDefaults(record, LocaleGetLanguage());
}

void CMenuSettingsDialog::LoadSettings(MenuSettings& record) {
    // The defaults go in first so that the record is usable when the read fails.
    SetDefaults(record);
    if (!ReadMenuSettings(record, names_)) {
        // Only this program writes the defaults of a missing key; the record
        // keeps them whether or not the write succeeds.
        MenuSettings copy = record;
        // A failed write shows its message and nothing more; the dialog still opens with the
        // defaults.
        SaveSettings(copy);
        return;
    }
    ClampMenuSettings(record);
}

int CMenuSettingsDialog::SaveSettings(MenuSettings& record) {
    if (!WriteMenuSettings(record, names_)) {
        ShowMessage(kTextUnableToSave, kv::ui::MB_ICONERROR);
        return 0;
    }
    return 1;
}

// Rebuilds the controls from settings_, so whatever the user has changed must be in the record
// before the call or it is lost from view. A paper size or resolution that is not offered is also
// corrected in the record.
void CMenuSettingsDialog::FillControls() {
    // GTK drops the keyboard focus of a list whose items are replaced; the
    // user's place in the dialog stays where it was.
    wxWindow* focus = FindFocus();
    wxChoice* source = Ctrl<wxChoice>(IDC_SCAN_FROM);
    source->Clear();
    source->Append(Wx(Text(kTextGlass)));
    source->Append(Wx(Text(kTextFeeder)));
    // A stored value past the end of the list shows no selection. The record keeps it until the
    // user picks an entry or presses OK, which stores 0 for an empty selection.
    source->SetSelection(settings_.ScanType < 2 ? int(settings_.ScanType) : wxNOT_FOUND);

    wxChoice* type = Ctrl<wxChoice>(IDC_IMAGE_TYPE);
    type->Clear();
    for (uint32_t t : kImageTypes)
        type->Append(Wx(Text(t)));
    type->SetSelection(settings_.ColorMode < 4 ? int(settings_.ColorMode) : wxNOT_FOUND);

    wxChoice* paper = Ctrl<wxChoice>(IDC_PAPER);
    paper->Clear();
    for (uint32_t t : kPapers)
        paper->Append(Wx(Text(t)));
    // Valid indexes are 0 to 5. A stored 6 becomes 0, A4, when the language is Japanese and 3,
    // Letter, otherwise.
    if (settings_.PaperSize >= std::size(kPapers))
        settings_.PaperSize = IsJapanese(LocaleGetLanguage()) ? 0 : 3;
    paper->SetSelection(int(settings_.PaperSize));

    wxChoice* resolution = Ctrl<wxChoice>(IDC_RESOLUTION);
    resolution->Clear();
    const std::string dpi = Text(kTextDpi);
    int selected = 2; // 300 dpi
    for (size_t i = 0; i < std::size(kOfferedResolutions); ++i) {
        char item[300];
        // The width of 3 pads a two-digit resolution with a space, and snprintf cuts an overlong
        // unit text to fit the buffer.
        std::snprintf(item, sizeof item, "%3d %s", int(kOfferedResolutions[i]), dpi.c_str());
        resolution->Append(Wx(item));
        if (kOfferedResolutions[i] == settings_.Resolution)
            selected = int(i);
    }
    resolution->SetSelection(selected);
    // When the stored resolution matched no entry, the record now takes the one that is shown.
    settings_.Resolution = kOfferedResolutions[selected];

    Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->SetValue(settings_.OpenApplication != 0);

    // The length is bounded by the array, so a folder that fills it without a NUL is not read past
    // its end.
    std::string folder(settings_.OutputFolder,
                       strnlen(settings_.OutputFolder, sizeof settings_.OutputFolder));
    // The stored folder counts as accepted even when it is over the limit, so OnFolderText lets
    // the user shorten it step by step.
    lastFolderText_ = folder;
    Ctrl<wxTextCtrl>(IDC_FOLDER)->ChangeValue(Wx(folder));
    if (focus && IsDescendant(focus)) {
        const int id = focus->GetId();
        // The control is looked up again by id when the deferred call runs, and the focus stays
        // alone if the dialog has closed by then.
        CallAfter([this, id] {
            if (wxWindow* w = FindWindow(id); w && !closed_)
                w->SetFocus();
        });
    }
}

std::string CMenuSettingsDialog::FolderText() const {
    return Utf8(Ctrl<wxTextCtrl>(IDC_FOLDER)->GetValue());
}

void CMenuSettingsDialog::OnFolderText() {
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(IDC_FOLDER);
    std::string text = FolderText();
    // Like an edit's text limit: what would go past 128 characters or the
    // record's 259 bytes is not taken; shortening is always allowed.
    if (LimitFolderText(text) != text && text.size() > lastFolderText_.size()) {
        long at = edit->GetInsertionPoint();
        // Insertion points count characters, not bytes. If 127 ASCII characters were accepted and
        // 3 are pasted at position 10, the text has 130; with the cursor reported at 13, grown is
        // 3, the old text returns and the cursor goes back to 10.
        long grown = long(Utf8Length(text)) - long(Utf8Length(lastFolderText_));
        edit->ChangeValue(Wx(lastFolderText_));
        edit->SetInsertionPoint(std::max(0L, at - grown));
        return;
    }
    lastFolderText_ = text;
}

void CMenuSettingsDialog::OnScanSourceChanged() {
    int sel = Ctrl<wxChoice>(IDC_SCAN_FROM)->GetSelection();
    if (sel != wxNOT_FOUND)
        settings_.ScanType = uint32_t(sel);
    // FillControls writes the record's folder over the edit, so the typed text has to be in the
    // record first. The array is zeroed before the copy so that no tail of a longer folder
    // remains.
    std::string folder = Utf8Prefix(FolderText(), kFolderRecordBytes);
    std::memset(settings_.OutputFolder, 0, sizeof settings_.OutputFolder);
    std::memcpy(settings_.OutputFolder, folder.data(), folder.size());
    FillControls();
}

void CMenuSettingsDialog::OnImageTypeChanged() {
    int sel = Ctrl<wxChoice>(IDC_IMAGE_TYPE)->GetSelection();
    if (sel != wxNOT_FOUND)
        settings_.ColorMode = uint32_t(sel);
    // The folder is kept across the refill as in OnScanSourceChanged. Resolution, paper size and
    // the check box need no copy, because their own handlers have stored them already.
    std::string folder = Utf8Prefix(FolderText(), kFolderRecordBytes);
    std::memset(settings_.OutputFolder, 0, sizeof settings_.OutputFolder);
    std::memcpy(settings_.OutputFolder, folder.data(), folder.size());
    FillControls();
}

void CMenuSettingsDialog::FocusFolder() {
    wxTextCtrl* edit = Ctrl<wxTextCtrl>(IDC_FOLDER);
    edit->SetFocus();
    edit->SelectAll();
}

void CMenuSettingsDialog::OnOK() {
    // Destroy deletes the window later, so a click can still arrive after the dialog has closed.
    if (closed_)
        return;
    // A list without a selection counts as its first entry, 0.
    auto selection = [this](int id) {
        int sel = Ctrl<wxChoice>(id)->GetSelection();
        return sel == wxNOT_FOUND ? 0u : uint32_t(sel);
    };
    settings_.ScanType = selection(IDC_SCAN_FROM);
    settings_.ColorMode = selection(IDC_IMAGE_TYPE);
    settings_.PaperSize = selection(IDC_PAPER);
    int res = Ctrl<wxChoice>(IDC_RESOLUTION)->GetSelection();
    // Index 2 is the same fallback that FillControls uses.
    settings_.Resolution = kOfferedResolutions[res == wxNOT_FOUND ? 2 : res];
    settings_.OpenApplication = Ctrl<wxCheckBox>(IDC_OPEN_APPLICATION)->GetValue() ? 1 : 0;
    // The folder checked is the folder saved: both are the text cut to the
    // record on a character boundary.
    std::string folder = Utf8Prefix(FolderText(), kFolderRecordBytes);
    std::memset(settings_.OutputFolder, 0, sizeof settings_.OutputFolder);
    std::memcpy(settings_.OutputFolder, folder.data(), folder.size());

    // The blank test runs first so that an empty field gets its own message and not the one for a
    // missing folder. On either return the record holds the new values, but nothing has been
    // written to the key store.
    if (IsBlankFolderText(folder)) {
        ShowMessage(kTextSpecifyFolder, kv::ui::MB_ICONINFORMATION);
        FocusFolder();
        return;
    }
    if (!FolderExists(folder)) {
        ShowMessage(kTextFolderNotFound, kv::ui::MB_ICONINFORMATION);
        FocusFolder();
        return;
    }
    // After a failed save, SaveSettings has already told the user, and the dialog stays open for
    // another try.
    if (SaveSettings(settings_))
        CloseDialog(1);
}

void CMenuSettingsDialog::OnBrowse() {
    CFolderBrowseDialog browse(this, Text(kTextOutputDestination),
                               kv::ui::BIF_RETURNONLYFSDIRS | kv::ui::BIF_NEWDIALOGSTYLE);
    browse.SetInitialFolder(FolderText());
    if (browse.DoModal() != 1)
        return;
    // The chosen path becomes the accepted text, so later typing is measured against it. The
    // record is left alone here, since OnOK reads the folder from the edit.
    lastFolderText_ = browse.ChosenPath();
    Ctrl<wxTextCtrl>(IDC_FOLDER)->ChangeValue(Wx(browse.ChosenPath()));
    FocusFolder();
}

void CMenuSettingsDialog::OnHelp() {
    // There is no help object before OnInitDialog has made it or after CloseDialog has released
    // it.
    if (helpFile_)
        helpFile_->ShowHelp(this);
}

// Unlike the list handlers, this does not save the typed folder first, so the record's folder
// replaces it in the edit. The key store changes only if OK follows.
void CMenuSettingsDialog::OnDefaults() {
    SetDefaults(settings_);
    FillControls();
}

int CMenuSettingsDialog::ShowMessage(uint32_t text_id, uint32_t icon) {
    return kv::ui::MessageBoxById(this, text_id, Text(text_id), Text(kTextTitle),
                                  kv::ui::MB_OK | icon);
}

void CMenuSettingsDialog::CloseDialog(int code) {
    if (closed_)
        return;
    closed_ = true;
    helpFile_.reset();
    Hide();
    // A top-level window is only queued for deletion here, so onClose_ can still be read and
    // called below.
    Destroy();
    if (onClose_)
        onClose_(code);
}

void CMenuSettingsDialog::RaiseDialog() {
    if (closed_ || !IsShown())
        return;
    // A minimized window has to be restored before raising it can bring it into view.
    Iconize(false);
    Raise();
    SetFocus();
}

std::string PalimbeResourcePath(const std::string& module_path) {
    size_t slash = module_path.rfind('/');
    if (slash == std::string::npos)
        return "";
    std::string dir = module_path.substr(0, slash);
    std::vector<std::string> candidates = {dir + "/res/palimbe.xrc"};
    size_t up = dir.rfind('/');
    // For /usr/bin/palimbe, dir is /usr/bin and its last part is bin, so
    // /usr/share/kelovekar/palimbe/palimbe.xrc is tried after /usr/bin/res/palimbe.xrc.
    if (up != std::string::npos && dir.substr(up + 1) == "bin")
        candidates.push_back(dir.substr(0, up) + "/share/kelovekar/palimbe/palimbe.xrc");
    for (const std::string& c : candidates) {
        struct stat st;
        // A directory of that name is passed over, while a symbolic link to a regular file is
        // accepted, because stat follows links.
        if (::stat(c.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            return c;
    }
    return "";
}
