// The editor's client of the interface library Yarnstok: the only way the
// document reaches the PC-fax address book file, the device's book, import,
// export, backup and restore.
//
// It keeps the sets of records as last read from or written to the PC-fax
// file and the device (the baselines of the library's three-way saves), the
// device name and the passcode the library hands back, and converts between
// the editor's book and the library's records. Every operation answers an
// AdrIoResult; it shows no message of its own (the library shows its
// dialogs). Every container an operation makes is freed on every path,
// except the one that becomes a baseline; a failed read or save keeps the
// previous baseline.
#pragma once

#include <cstdint>
#include <string>

#include "AddressBook/client/abif_container.h"
#include "AddressBook/client/adr_io_dialogs.h"
#include "AddressBook/client/adr_io_result.h"
#include "AddressBook/model/adr_data.h"

class CAdrInputOutput {
public:
    // The buffers the library fills: 260 units and a terminator.
    static constexpr size_t kTextUnits = 261;

    // Tells the library the user-interface language (Abif_Initialize).
    explicit CAdrInputOutput(int32_t language = 1033);
    virtual ~CAdrInputOutput();
    CAdrInputOutput(const CAdrInputOutput&) = delete;
    CAdrInputOutput& operator=(const CAdrInputOutput&) = delete;

    // The user interface's windows (the export dialog); null for none.
    void SetDialogs(CAdrIoDialogs* dialogs);

    // The device's book into the printer kinds of book: 0, 6, 7, 8, 10, 12,
    // 13 or a conversion code. The panel-lock passcode is asked once and
    // held; after a passcode that the device accepts, a refused read is
    // repeated once (a second refusal gives 8).
    AdrIoResult ReadDevice(CAdrData& book);
    // The printer kinds of book onto the device (the library writes only
    // the lists that changed since the baseline and asks before overwriting
    // a device changed meanwhile); book then receives the device's book as
    // read back: 0, 5, 8, 10, 12, 13 or a conversion code.
    AdrIoResult WriteDevice(CAdrData& book);

    // The PC-fax book file. path is in and out: an empty path opens the
    // default file (creating it when it does not exist); with fallback a
    // file that cannot be read gives way to the default file, else the path
    // ends empty and the result is 0.
    AdrIoResult OpenPcFaxFile(std::u16string& path, CAdrData& book, bool fallback);
    AdrIoResult LoadPcFaxFile(CAdrData& book, const std::u16string& path);
    // Why the last read of a PC-fax book file failed: ABIF_ERR_FILE_FORMAT
    // for a file that is no PC-fax book or holds records the editor cannot
    // take, else the library's result (a Windows error number for a failed
    // file operation); ABIF_OK after a read that worked.
    AbifResult GetLastFileError() const { return m_nLastFileError; }
    // 1 with path set to the default file, read or newly made; 0 with path empty.
    int32_t PrepareDefaultPcFaxFile(std::u16string& path);
    // Asks before overwriting a file another writer changed; Cancel gives 5.
    AdrIoResult SavePcFaxFile(const std::u16string& path, const CAdrData& book);
    AdrIoResult SavePcFaxFileAs(const CAdrData* book, const std::u16string& path);
    // The default PC-fax book: the documents folder's "default.kvd"; empty
    // when there is no documents folder.
    static std::u16string GetDefaultPcFaxPath();

    // Import through the library's wizard: the entries it leaves are added
    // with new ids (fax and e-mail entries by id_mode, "Config" 2 meaning
    // one past the highest id), within the three limits; imported_kind
    // receives 0 PC-fax, 1 fax or 2 e-mail for the last kind added.
    AdrIoResult Import(CAdrData& book, bool printer_book, int32_t id_mode, int32_t pc_fax_limit,
                       int32_t fax_limit, int32_t email_limit, int32_t& imported_kind);
    AdrIoResult Export(const CAdrData& book, bool printer_book);
    // Backup and restore of the printer book through the file dialogs; the
    // baselines stay as they are.
    AdrIoResult Backup(const CAdrData& book);
    AdrIoResult Restore(CAdrData& book);

    // The baselines: the records as last read or written (null before).
    AbifData* GetPcFaxBase() const { return m_pPcFaxBase.get(); }
    AbifData* GetPrinterBase() const { return m_pPrinterBase.get(); }
    const char16_t* GetDeviceName() const { return m_szDevice; }

private:
    CAbifContainer m_pPcFaxBase;
    CAbifContainer m_pPrinterBase;
    // Filled by the library at the first device call and passed back after.
    char16_t m_szDevice[kTextUnits] = {};
    // The accepted passcode, for the life of the document only.
    char16_t m_szPasscode[kTextUnits] = {};
    CAdrIoDialogs* m_pDialogs = nullptr;
    AbifResult m_nLastFileError = ABIF_OK;

    // The passcode check of a refused read or update (flags 31): 0, or the
    // check's failure mapped with base 8.
    AdrIoResult CheckPasscode();
};
