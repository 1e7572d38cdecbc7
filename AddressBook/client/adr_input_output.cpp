/*
 * Moves the editor's book between the PC-fax file, the device, import and export files and
 * printer-book backups. Each operation makes a library container, has adr_records fill it from the
 * book or pour it into the book, and turns the library's result into an AdrIoResult. Two
 * containers outlive their operation as baselines, which the update calls compare with the edited
 * records. So ReadDevice must succeed before WriteDevice, and a PC-fax file must be loaded, or
 * written by SavePcFaxFileAs, before SavePcFaxFile. The device calls share one name buffer and one
 * passcode buffer.
 */
#include "AddressBook/client/adr_input_output.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "AddressBook/client/adr_record_families.h"
#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "platform/paths/paths.h"
#include "platform/ui/file_dialog.h"

namespace {

using adr_records::NewIds;

// Flags of the device exports.
constexpr int32_t kPanelLock = 0x08;
// Check, try the held passcode, prompt with the panel-lock wording, three prompts.
constexpr int32_t kPasscodeCheck = 0x01 | 0x02 | 0x04 | 0x08 | 0x10;
// Used alone for the PC-fax file; the device update adds kPanelLock to it.
constexpr int32_t kUpdateAsk = ABIF_UPDATE_ASK;
// The third argument of the backup exports, which the library does not use.
constexpr int32_t kBackupReserved = 23;
constexpr int32_t kImportWizardAllLines = 0x200;

// The default PC-fax book's name: strings 61248 and 61249 of the editor.
// The name is part of where the user's book lives, so it is the same in
// every language.
constexpr char kDefaultPcFaxName[] = "default.kvd";

// The editor's strings of the backup dialogs.
constexpr uint32_t kBackupFilterString = 61312;
constexpr uint32_t kBackupExtensionString = 61313;

// stat follows symbolic links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Anything found at the path counts, a folder too. The path goes to UTF-8 because stat takes
// bytes.
bool Exists(const std::u16string& path) {
    struct stat st;
    return stat(Utf16ToUtf8(path).c_str(), &st) == 0;
}

// The PC-fax kinds are left out because they come from the file, not from the device. The mail
// subject and body are not cleared here either; AddSubComm replaces them.
void ClearPrinterKinds(CAdrData& book) {
    for (AdrKind kind : {adr::kFax, adr::kEmail, adr::kServer, adr::kFaxGroup, adr::kEmailGroup})
        book.ClearKind(kind);
}

// One request for both directions, so that Backup and Restore offer the same filter and extension.
// Saving asks before it overwrites a file, opening demands that the file exists.
kv::ui::FileRequest BackupRequest(bool save) {
    kv::ui::FileRequest r;
    r.save = save;
    r.default_extension = Utf16ToUtf8(AdrLoadString(kBackupExtensionString));
    r.filter = Utf16ToUtf8(AdrLoadString(kBackupFilterString));
    r.flags =
        kv::ui::OFN_ENABLESIZING |
        (save ? kv::ui::OFN_OVERWRITEPROMPT | kv::ui::OFN_HIDEREADONLY : kv::ui::OFN_FILEMUSTEXIST);
    return r;
}

} // namespace

CAdrInputOutput::CAdrInputOutput(int32_t language) {
    Abif_Initialize(language);
}

// explicit_bzero is used because a plain memset on an object about to die may be optimised away.
// sizeof covers the whole array, 261 units of two bytes, not just the text in it.
CAdrInputOutput::~CAdrInputOutput() {
    explicit_bzero(m_szPasscode, sizeof m_szPasscode);
}

// The pointer is kept, not owned: the dialogs must stay alive until they are replaced or no
// further Export is made.
void CAdrInputOutput::SetDialogs(CAdrIoDialogs* dialogs) {
    m_pDialogs = dialogs;
}

// The library gets the member buffer itself, so a passcode it hands back is there for the repeated
// call and for later operations. A refusal becomes 8, while cancel, busy and in use keep their own
// codes.
AdrIoResult CAdrInputOutput::CheckPasscode() {
    const AbifResult c = AbifDevice_CertificationPassword(m_szDevice, kPasscodeCheck, m_szPasscode);
    return c == ABIF_OK ? adr_io::kOk : MapDeviceResult(c, adr_io::kPasscode, true);
}

AdrIoResult CAdrInputOutput::ReadDevice(CAdrData& book) {
    const AbifResult status = AbifDevice_GetStatus(m_szDevice, 0);
    // Only the top byte tells a status from an error; the lower 24 bits may differ from one status
    // to the next.
    if ((status >> 24) != (ABIF_DEVICE_STATUS_BASE >> 24))
        return MapDeviceResult(status, adr_io::kNoDevice, true);
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kReadFailed;
    // The first try uses the passcode held from earlier calls, so the user is asked only when the
    // device refuses that one.
    AbifResult r = AbifDevice_ReadData(m_szDevice, data.get(), kPanelLock, m_szPasscode);
    if (r == ABIF_ERR_PASSCODE) {
        if (const AdrIoResult c = CheckPasscode(); c != adr_io::kOk)
            return c;
        // The device took the passcode: one more read. A device that still
        // refuses would otherwise be asked forever.
        r = AbifDevice_ReadData(m_szDevice, data.get(), kPanelLock, m_szPasscode);
        if (r == ABIF_ERR_PASSCODE)
            return adr_io::kPasscode;
    }
    if (r != ABIF_OK)
        return MapDeviceResult(r, adr_io::kReadFailed, true);
    // The book is cleared only once the device's records are in hand, so a refused, cancelled or
    // failed read leaves the user's entries as they were.
    ClearPrinterKinds(book);
    if (const AdrIoResult l = adr_records::LoadPrinterBook(book, data.get()); l != adr_io::kOk)
        return l;
    // The baseline moves last: if a record cannot be converted, the previous baseline stays.
    m_pPrinterBase = std::move(data);
    return adr_io::kOk;
}

AdrIoResult CAdrInputOutput::WriteDevice(CAdrData& book) {
    // Without a baseline the library has nothing to compare the edits with, so a device that was
    // never read cannot be written.
    if (!m_pPrinterBase)
        return adr_io::kWriteFailed;
    CAbifContainer edited = MakeAbifContainer();
    if (!edited)
        return adr_io::kWriteFailed;
    if (const AdrIoResult b = adr_records::BuildPrinterRecords(edited.get(), book);
        b != adr_io::kOk)
        return b;
    CAbifContainer result = MakeAbifContainer();
    if (!result)
        return adr_io::kWriteFailed;
    // One lambda for both tries keeps their arguments the same. It passes the passcode buffer by
    // address, so the second try sends what CheckPasscode left there.
    auto update = [&] {
        return AbifDevice_UpdateData(m_szDevice, m_pPrinterBase.get(), edited.get(), result.get(),
                                     kUpdateAsk | kPanelLock, m_szPasscode);
    };
    AbifResult u = update();
    if (u == ABIF_ERR_PASSCODE) {
        if (const AdrIoResult c = CheckPasscode(); c != adr_io::kOk)
            return c;
        u = update();
        if (u == ABIF_ERR_PASSCODE)
            return adr_io::kPasscode;
    }
    if (u != ABIF_OK)
        return MapDeviceResult(u, adr_io::kWriteFailed, true);
    // The device has taken the update by now, so its new state becomes the baseline before the
    // book is loaded. Should a record then fail to convert, the next save still starts from what
    // the device holds.
    m_pPrinterBase = std::move(result);
    ClearPrinterKinds(book);
    return adr_records::LoadPrinterBook(book, m_pPrinterBase.get());
}

std::u16string CAdrInputOutput::GetDefaultPcFaxPath() {
    // Never a name relative to wherever the program runs.
    const std::string folder = kv::paths::documents_folder();
    // Three conditions: a folder is known, its path is absolute and it exists. With "/data/docs"
    // the result is "/data/docs/default.kvd"; with "docs" it is empty.
    if (folder.empty() || folder[0] != '/' || !IsFolder(folder))
        return u"";
    return Utf8ToUtf16(folder + "/" + kDefaultPcFaxName);
}

int32_t CAdrInputOutput::PrepareDefaultPcFaxFile(std::u16string& path) {
    // Cleared first, so that each failure below returns 0 with an empty path.
    path.clear();
    const std::u16string def = GetDefaultPcFaxPath();
    if (def.empty())
        return 0;
    // For an existing file the container only proves that the file can be read, and its contents
    // are dropped. For a missing file the still empty container is what gets written, which makes
    // an empty book.
    CAbifContainer scratch = MakeAbifContainer();
    if (!scratch)
        return 0;
    // A default file that cannot be read is left as it is: it may be the
    // user's only copy of the book.
    const AbifResult r = Exists(def) ? AbifGADFile_Read(def.c_str(), scratch.get(), 0)
                                     : AbifGADFile_Write(def.c_str(), scratch.get(), 0);
    if (r != ABIF_OK)
        return 0;
    path = def;
    return 1;
}

AdrIoResult CAdrInputOutput::LoadPcFaxFile(CAdrData& book, const std::u16string& path) {
    // Both kinds are emptied before the file is read, so after a failure the book no longer shows
    // the entries of the file opened before.
    book.ClearKind(adr::kPcFax);
    book.ClearKind(adr::kPcFaxGroup);
    CAbifContainer data = MakeAbifContainer();
    if (!data) {
        m_nLastFileError = ABIF_ERR_NO_MEMORY;
        return adr_io::kReadFailed;
    }
    m_nLastFileError = AbifGADFile_Read(path.c_str(), data.get(), 0);
    if (m_nLastFileError != ABIF_OK)
        return adr_io::kReadFailed;
    // Numbers are kept because the groups name their members by id; a renumbered member would drop
    // out of its groups or turn up in a wrong one.
    AdrIoResult r = adr_records::AddPcFaxMembers(book, data.get(), NewIds::kKeep);
    if (r == adr_io::kOk)
        r = adr_records::AddPcFaxGroups(book, data.get());
    // The library could read the file but the editor could not take its records, so the error is
    // set here: the read itself had left ABIF_OK.
    if (r != adr_io::kOk) {
        m_nLastFileError = ABIF_ERR_FILE_FORMAT;
        return r;
    }
    m_pPcFaxBase = std::move(data);
    return adr_io::kOk;
}

AdrIoResult CAdrInputOutput::OpenPcFaxFile(std::u16string& path, CAdrData& book, bool fallback) {
    // No path and no usable default is not an error: the result is 0 with an empty path, and the
    // book is not touched.
    if (path.empty() && !PrepareDefaultPcFaxFile(path))
        return adr_io::kOk;
    const AdrIoResult r = LoadPcFaxFile(book, path);
    if (r == adr_io::kOk)
        return r;
    if (!fallback)
        return r;
    const std::u16string def = GetDefaultPcFaxPath();
    // When the default itself failed, it is prepared again before the second load. A missing file
    // is created and then loads; an unreadable one is kept, and the path ends empty.
    if (path == def) {
        std::u16string prepared = def;
        if (!PrepareDefaultPcFaxFile(prepared)) {
            path.clear();
            return adr_io::kOk;
        }
    }
    // For another path the default must already exist, as it is not created here. The path changes
    // only after the load worked, so it names the file whose entries are in the book.
    if (!def.empty() && LoadPcFaxFile(book, def) == adr_io::kOk)
        path = def;
    else
        path.clear();
    return adr_io::kOk;
}

// The members and groups go into a new container, which the library compares with the baseline.
// The library fills a separate result, so the baseline stays usable if the update fails.
AdrIoResult CAdrInputOutput::SavePcFaxFile(const std::u16string& path, const CAdrData& book) {
    CAbifContainer edited = MakeAbifContainer();
    if (!edited)
        return adr_io::kWriteFailed;
    if (AdrIoResult r = adr_records::BuildPcFaxMembers(edited.get(), book); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = adr_records::BuildPcFaxGroups(edited.get(), book); r != adr_io::kOk)
        return r;
    CAbifContainer result = MakeAbifContainer();
    if (!result || !m_pPcFaxBase)
        return adr_io::kWriteFailed;
    if (AbifGADFile_Update(path.c_str(), m_pPcFaxBase.get(), edited.get(), result.get(),
                           kUpdateAsk) != ABIF_OK)
        return adr_io::kWriteFailed;
    // The next save must compare with what the file holds now, not with what was first loaded.
    m_pPcFaxBase = std::move(result);
    return adr_io::kOk;
}

AdrIoResult CAdrInputOutput::SavePcFaxFileAs(const CAdrData* book, const std::u16string& path) {
    if (book == nullptr)
        return adr_io::kNoBook;
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kWriteFailed;
    if (AdrIoResult r = adr_records::BuildPcFaxMembers(data.get(), *book); r != adr_io::kOk)
        return r;
    if (AdrIoResult r = adr_records::BuildPcFaxGroups(data.get(), *book); r != adr_io::kOk)
        return r;
    if (AbifGADFile_Write(path.c_str(), data.get(), 0) != ABIF_OK)
        return adr_io::kWriteFailed;
    // A plain write without comparison, so no baseline is needed beforehand. The written records
    // become the baseline, and SavePcFaxFile can follow on the same path.
    m_pPcFaxBase = std::move(data);
    return adr_io::kOk;
}

AdrIoResult CAdrInputOutput::Import(CAdrData& book, bool printer_book, int32_t id_mode,
                                    int32_t pc_fax_limit, int32_t fax_limit, int32_t email_limit,
                                    int32_t& imported_kind) {
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kImportFailed;
    // The limits have to be in the container before the wizard fills it.
    ABIFData_SetLimit_MyFax(data.get(), pc_fax_limit);
    ABIFData_SetLimit_Fax(data.get(), fax_limit);
    ABIFData_SetLimit_EMail(data.get(), email_limit);
    // PC-fax, fax and e-mail may be imported while the device's book is
    // there, else PC-fax only.
    const int32_t mask = printer_book ? 14 : 2;
    const AbifResult r = Abif_Import(0, u"", mask, data.get(), kImportWizardAllLines);
    if (r != ABIF_OK)
        return r == ABIF_ERR_CANCELLED ? adr_io::kCancelled : adr_io::kImportFailed;
    // Mode 2 continues after the highest id: with 1, 2 and 4 taken the next is 5. Other modes use
    // kSmallest, as PC-fax entries do in each mode.
    const NewIds ids = id_mode == 2 ? NewIds::kAfterHighest : NewIds::kSmallest;
    // The kinds are added in a fixed order, and a later one overwrites imported_kind: PC-fax and
    // e-mail together give 2. If the wizard leaves no entries, the caller's value stays. A failure
    // returns at once and keeps the entries added so far.
    if (ABIFData_GetCount_MyFax(data.get()) > 0) {
        if (AdrIoResult a = adr_records::AddPcFaxMembers(book, data.get(), NewIds::kSmallest);
            a != adr_io::kOk)
            return a;
        imported_kind = 0;
    }
    if (ABIFData_GetCount_Fax(data.get()) > 0) {
        if (AdrIoResult a = adr_records::AddFaxMembers(book, data.get(), ids); a != adr_io::kOk)
            return a;
        imported_kind = 1;
    }
    if (ABIFData_GetCount_EMail(data.get()) > 0) {
        if (AdrIoResult a = adr_records::AddEmailMembers(book, data.get(), ids); a != adr_io::kOk)
            return a;
        imported_kind = 2;
    }
    return adr_io::kOk;
}

AdrIoResult CAdrInputOutput::Export(const CAdrData& book, bool printer_book) {
    CAdrNoIoDialogs none;
    CAdrIoDialogs& dialogs = m_pDialogs ? *m_pDialogs : none;
    // Matches no export choice, so a dialog that answers true without choosing ends in
    // kExportFailed.
    int32_t choice = -1;
    std::u16string path;
    if (!dialogs.ChooseExport(printer_book, choice, path))
        return adr_io::kCancelled;
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kExportFailed;
    // Entries only: the groups are not exported.
    int32_t kind = 0;
    AdrIoResult built = adr_io::kOk;
    // The choices 0, 1 and 2 become the library's kinds 1, 2 and 4. These are not the bits of
    // Import's mask, where PC-fax is 2.
    switch (choice) {
    case CAdrIoDialogs::kExportPcFaxBook:
        kind = 1;
        built = adr_records::BuildPcFaxMembers(data.get(), book);
        break;
    case CAdrIoDialogs::kExportFax:
        kind = 2;
        built = adr_records::BuildFaxMembers(data.get(), book);
        break;
    case CAdrIoDialogs::kExportEmail:
        kind = 4;
        built = adr_records::BuildEmailMembers(data.get(), book);
        break;
    default:
        return adr_io::kExportFailed;
    }
    if (built != adr_io::kOk)
        return built;
    return Abif_Export(path.c_str(), kind, data.get(), 0) == ABIF_OK ? adr_io::kOk
                                                                     : adr_io::kExportFailed;
}

AdrIoResult CAdrInputOutput::Backup(const CAdrData& book) {
    std::string chosen;
    if (!kv::ui::ChooseFile(BackupRequest(true), chosen))
        return adr_io::kCancelled;
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kWriteFailed;
    // The records are built after the dialog but before the library touches the file, so a record
    // that cannot be converted leaves an existing backup unwritten.
    if (const AdrIoResult b = adr_records::BuildPrinterRecords(data.get(), book); b != adr_io::kOk)
        return b;
    // The chosen path whole: a path cut to a fixed buffer would put the
    // backup somewhere else than the user chose.
    const std::u16string path = Utf8ToUtf16(chosen);
    const AbifResult r = Abif_PabBackup(path.c_str(), data.get(), kBackupReserved);
    if (r == ABIF_OK)
        return adr_io::kOk;
    return r == ABIF_ERR_CANCELLED ? adr_io::kCancelled : adr_io::kWriteFailed;
}

AdrIoResult CAdrInputOutput::Restore(CAdrData& book) {
    std::string chosen;
    if (!kv::ui::ChooseFile(BackupRequest(false), chosen))
        return adr_io::kCancelled;
    CAbifContainer data = MakeAbifContainer();
    if (!data)
        return adr_io::kReadFailed;
    const std::u16string path = Utf8ToUtf16(chosen);
    const AbifResult r = Abif_PabRestore(path.c_str(), data.get(), kBackupReserved);
    if (r != ABIF_OK)
        return r == ABIF_ERR_CANCELLED ? adr_io::kCancelled : adr_io::kReadFailed;
    // Cleared only after the backup was read. The device baseline is left alone, so a later
    // WriteDevice treats the restored entries as edits against the device's last known book.
    ClearPrinterKinds(book);
    return adr_records::LoadPrinterBook(book, data.get());
}
