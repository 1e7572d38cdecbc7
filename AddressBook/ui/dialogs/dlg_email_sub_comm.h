// CDlgEmailSubComm (dialog 133 "E-Mail Message Settings"): the printer
// book's default subject line and message body, checked against the
// device's characters; and CDlgExportFrom (dialog 183 "Address Book to
// Export"): which book to export and into which CSV file.
#pragma once

#include "AddressBook/model/adr_share_data.h"
#include "AddressBook/ui/dialogs/quillmere_dialog.h"

class CDlgEmailSubComm : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 133;
    static constexpr uint32_t kHelpContext = 1005;
    static constexpr int kIcon = 1043;
    static constexpr int kSubject = 1027;
    static constexpr int kBody = 1029;

    CDlgEmailSubComm(wxWindow* parent, CAdrSubComm& texts);
    void OnOK() override;

protected:
    bool OnInitDialog() override;

private:
    CAdrSubComm& m_Texts;
};

class CDlgExportFrom : public CQuillmereDialog {
public:
    static constexpr uint32_t kTemplate = 183;
    static constexpr uint32_t kHelpContext = 1013;
    static constexpr int kTitle = 1098;
    static constexpr int kFax = 1100;
    static constexpr int kEmail = 1101;
    static constexpr int kPcFax = 1102;
    static constexpr int kFileName = 1103;
    static constexpr int kBrowse = 1104;

    CDlgExportFrom(wxWindow* parent, bool printer_book);
    void OnOK() override;
    void OnBrowse();
    // After OK.
    std::u16string GetFileName() const { return m_strFileName; }
    // 0 the PC-fax book, 1 the fax entries, 2 the e-mail entries.
    int Source() const { return m_nSource; }

protected:
    bool OnInitDialog() override;

private:
    bool m_bPrinterBook;
    std::u16string m_strFileName;
    int m_nSource = 0;
};
