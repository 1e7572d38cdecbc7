// CQuillmereDialog: what every dialog of the editor shares. It lays itself
// out from its template ("dialog_<id>" of the language library, else the
// built-in one), names controls by number, opens the help book at its
// context number from "&Help" (1080), shows boxes through DoMessageBox and
// keeps the texts of its edits unit for unit: a text shown and not touched
// reads back as it was given, and a longer text than the field's limit
// (UTF-16 units, as the records count) is refused on reading.
#pragma once

#include <wx/dialog.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>

#include "AddressBook/ui/dialogs/dlg_input_check.h"

class CDlgCtrlEdit;
namespace kv::ui {
class CDlgListCtrl;
}

class CQuillmereDialog : public wxDialog {
public:
    CQuillmereDialog(wxWindow* parent, uint32_t template_id, uint32_t help_context);
    ~CQuillmereDialog() override;

    // Loads the template and runs OnInitDialog, without showing; false
    // when the template cannot be loaded.
    bool Create();
    // Create, then modal: IDOK (1) or IDCANCEL (2); -1 without a template.
    int DoModal();
    // How the dialog ended (IDCANCEL until it did).
    int Result() const { return m_nResult; }
    bool Ended() const { return m_bEnded; }

    // The help book the "&Help" buttons open ("" none).
    static void SetHelpBook(const std::string& book);
    static const std::string& HelpBook();

    // Control number of the template as T; null when it is not one.
    template <class T> T* Ctl(int number) const { return dynamic_cast<T*>(Control(number)); }
    wxWindow* Control(int number) const;

    // What the user's OK and Cancel do (the buttons 1 and 2, Enter and Escape).
    virtual void OnOK();
    virtual void OnCancel();

protected:
    virtual bool OnInitDialog() { return true; }
    // Ends the dialog with IDOK or IDCANCEL (modal or not).
    void EndDialog(int result);

    // How a multi-line field's line breaks are kept: as line feeds, each
    // counting twice towards the limit (as the edit of the system held them
    // as CR LF), or stored as CR LF.
    enum class Breaks { kNone, kLfCountsTwo, kStoredCrLf };
    // Field number shows text; limit 0 is none.
    void SetField(int number, const std::u16string& text, size_t limit = 0,
                  Breaks breaks = Breaks::kNone);
    // The field's text, the given one while it is untouched.
    std::u16string FieldText(int number) const;
    // The same with the limit check: false after the refusal was shown and
    // the field selected.
    bool ReadField(int number, std::u16string& out);
    // Selects the whole text of edit number, shows it and gives it the focus.
    void FailField(int number);

    // The input checks an OK handler makes before it accepts, in its order:
    // each shows its refusal and returns false.
    struct Required {
        bool empty;                  // the field holds nothing
        uint32_t name;               // string number of the field's name
        const char16_t* end = u"\n"; // what follows the name in the box
    };
    // One "Fill in" box naming every empty field.
    bool AllFilledIn(std::initializer_list<Required> fields);
    // An ID from 1 to highest; else the range box, and edit is selected.
    bool IdInRange(int id, int highest, int edit);
    // Text that rule allows; else the box naming the field and the rule's
    // hint, and edit is selected.
    bool CharsAllowed(const std::u16string& text, uint32_t name, int edit,
                      const InputRule& rule = {});
    // A "Specify ID" box: checked, the ID edit takes input; cleared, it shows
    // `initial` again (at most `limit` units) and takes none.
    void SwitchIdEdit(int specify_id, int id_edit, const std::u16string& initial, size_t limit);

    // The list that drags and the edit that tells its changes, put in the
    // template's placeholder of that number; null without one.
    kv::ui::CDlgListCtrl* AttachList(int number);
    CDlgCtrlEdit* AttachEdit(int number, long style = 0);

    int Box(uint32_t message_id, const std::u16string& text, uint32_t style);
    int Box(uint32_t message_id, uint32_t style);
    void SetBigIcon(uint32_t icon);

private:
    struct Field {
        std::u16string given;
        wxString read_back; // what the control held right after it was given
        size_t limit = 0;
        Breaks breaks = Breaks::kNone;
    };
    void OnHelp(wxCommandEvent& e);

    uint32_t m_nTemplate;
    uint32_t m_nHelpContext;
    wxWindow* m_pParent;
    std::unique_ptr<wxXmlResource> m_pResource;
    std::map<int, Field> m_Fields;
    int m_nResult;
    bool m_bEnded = false;
};
