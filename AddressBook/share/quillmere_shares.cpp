#include "AddressBook/share/quillmere_shares.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "AddressBook/model/adr_strings.h"
#include "AddressBook/model/utf16.h"
#include "AddressBook/share/share_data_file.h"
#include "platform/paths/paths.h"
#include "platform/paths/replace_file.h"
#include "platform/ui/prompt.h"
#include "platform/winerror/winerror.h"

namespace {

// The editor's strings of the share steps.
constexpr uint32_t kRecoverShare = 104; // "%s was automatically shared ... recover ...?"
constexpr uint32_t kDamagedFile = 191;  // "Update New file. SMB Quick Setting file has defect. ..."
constexpr uint32_t kCreateUserFailed = 11318; // "Unable to create the Scan Service User."
constexpr uint32_t kShareFailed = 11319;      // "Unable to share the folder."
constexpr uint32_t kUnshareFailed = 11332;    // "Unable to disable folder sharing."
constexpr uint32_t kUnshared = 11409;         // "The folder sharing has been disabled."
constexpr uint32_t kUserComment = 11501;
constexpr uint32_t kShareRemark = 11502;
constexpr uint32_t kSaveFailed = 61315;

// The folder below the application-data folder (string 61210 after the
// suite's own folder, then the product name) and the file (string 110):
// where the file lives does not change with the user's language.
constexpr char kShareDataSubfolder[] = "/Pelvorant M5570 QD/Brindlecote/";
constexpr char kShareDataName[] = "Data.dat";
constexpr char kAsideSuffix[] = ".bad";

// Far more than the records of 32 server entries and those kept after
// their entries went; a bigger file is not one the editor wrote.
constexpr off_t kShareDataFileCap = 1 << 20;

enum class FileRead { kNone, kRead, kUnreadable };

// The whole file, opened without blocking on a FIFO and only when it is a
// regular file under the cap.
FileRead ReadFile(const std::string& path, std::vector<uint8_t>& bytes) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0)
        return FileRead::kNone;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return FileRead::kUnreadable;
    FileRead result = FileRead::kUnreadable;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= kShareDataFileCap) {
        bytes.assign(size_t(st.st_size), 0);
        size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += size_t(n);
        }
        bytes.resize(got);
        result = FileRead::kRead;
    }
    close(fd);
    return result;
}

} // namespace

CQuillmereShares::CQuillmereShares(CAdrHistory& history, CShareSystem& system)
    : m_bElevate(ShareElevationWanted() ? 1 : 0), m_History(history), m_System(system) {}

CQuillmereShares::~CQuillmereShares() = default;

int CQuillmereShares::Show(uint32_t id, const std::u16string& text, uint32_t style) const {
    return kv::ui::MessageBoxById(m_pOwner, id, Utf16ToUtf8(text),
                                  Utf16ToUtf8(AdrLoadString(adr_string::kAppTitle)), style);
}

void CQuillmereShares::ForgetScanUser() {
    m_nScanUser = 0;
    m_strScanUser.clear();
    m_strScanPassword.clear();
}

std::string CQuillmereShares::GetShareDataFolder() const {
    const std::string base = kv::paths::app_data_folder();
    if (base.empty() || base[0] != '/')
        return std::string();
    return base + kShareDataSubfolder;
}

std::string CQuillmereShares::GetShareDataPath() const {
    const std::string folder = GetShareDataFolder();
    return folder.empty() ? folder : folder + kShareDataName;
}

void CQuillmereShares::SetFileAside(const std::string& path) const {
    const std::string aside = path + kAsideSuffix;
    if (rename(path.c_str(), aside.c_str()) != 0)
        fprintf(stderr, "quillmere: %s not set aside as %s: %s\n", path.c_str(), aside.c_str(),
                strerror(errno));
}

bool CQuillmereShares::ReadShareData() {
    const std::string path = GetShareDataPath();
    if (path.empty())
        return true;
    std::vector<uint8_t> bytes;
    const FileRead read = ReadFile(path, bytes);
    if (read == FileRead::kNone)
        return true;
    CShareDataContents contents;
    const ShareDataStatus status =
        read == FileRead::kRead
            ? DecodeShareData(bytes.data(), bytes.size(), ShareDataKey(), contents)
            : ShareDataStatus::kDamaged;
    if (status == ShareDataStatus::kOtherVersion) {
        SetFileAside(path);
        return false;
    }
    if (status == ShareDataStatus::kDamaged) {
        DiscardShareDataFile();
        return false;
    }
    m_nScanUser = contents.m_nScanUser;
    m_strScanUser = contents.m_strScanUser;
    m_strScanPassword = contents.m_strScanPassword;
    if (m_nScanUser == 0 || !m_System.AccountExists(m_strScanUser))
        ForgetScanUser();
    CAdrArray<CAdrShareData> list;
    for (const CAdrShareData& s : contents.m_Records)
        list.Add(std::make_unique<CAdrShareData>(s));
    m_History.SetShareList(list);
    return true;
}

void CQuillmereShares::DiscardShareDataFile() {
    Show(kDamagedFile, AdrLoadString(kDamagedFile), kv::ui::MB_OK);
    ForgetScanUser();
    m_History.SetShareList(CAdrArray<CAdrShareData>());
    const std::string path = GetShareDataPath();
    if (!path.empty())
        SetFileAside(path);
}

bool CQuillmereShares::WriteShareData() {
    CShareDataContents contents;
    contents.m_nScanUser = uint8_t(m_nScanUser);
    contents.m_strScanUser = m_strScanUser;
    contents.m_strScanPassword = m_strScanPassword;
    const CAdrArray<CAdrShareData>& list = m_History.ShareList();
    for (size_t i = 0; i < list.GetSize(); ++i) {
        const CAdrShareData* s = list[i];
        if (s && s->m_nServerId != 0 && !s->m_strShareName.empty())
            contents.m_Records.push_back(*s);
    }
    const std::string folder = GetShareDataFolder();
    std::vector<uint8_t> bytes;
    bool written = !folder.empty() && EncodeShareData(contents, ShareDataKey(), bytes) &&
                   kv::paths::make_private_folders(folder.substr(0, folder.size() - 1));
    if (written) {
        try {
            // The file holds the passwords: 0600 whatever the old one had.
            kv::paths::ReplacementFile file(GetShareDataPath(),
                                            kv::paths::ReplacementFile::Mode::private_0600);
            file.Write(bytes.data(), bytes.size());
            file.Commit();
        } catch (const kv::winerror::FileError& e) {
            fprintf(stderr, "quillmere: %s\n", e.what());
            written = false;
        }
    }
    if (!written)
        Show(kSaveFailed, AdrLoadString(kSaveFailed), kv::ui::MB_OK | kv::ui::MB_ICONERROR);
    return written;
}

int32_t CQuillmereShares::CreateScanUser(const std::u16string& user,
                                         const std::u16string& password) {
    if (!m_bElevate)
        return m_System.CreateScanServiceUser(user, password);
    if (CallCreateUser(m_System, user, password, AdrLoadString(kUserComment), m_pEasySetting,
                       m_pOwner) == 1)
        return 0;
    Show(kCreateUserFailed, AdrLoadString(kCreateUserFailed), kv::ui::MB_OK);
    return -1;
}

int32_t CQuillmereShares::ShareFolder(const std::u16string& folder, const std::u16string& share,
                                      const std::u16string& user, const std::u16string& password) {
    if (!m_bElevate)
        return m_System.ShareFolder(folder, share, user, password);
    if (CallSetKyoyu(m_System, folder, share, user, password, AdrLoadString(kShareRemark),
                     m_pEasySetting, m_pOwner) == 0)
        return 0;
    Show(kShareFailed, AdrLoadString(kShareFailed), kv::ui::MB_OK);
    return -1;
}

int32_t CQuillmereShares::UnshareFolder(const std::u16string& computer, const std::u16string& share,
                                        const std::u16string& user) {
    if (!m_bElevate)
        return m_System.UnshareFolder(computer, share, user, 1);
    // The object removes only this computer's shares and answers success
    // for any other: the share would stay open to the scan user unnoticed.
    if (!m_System.IsLocalServer(computer)) {
        Show(kUnshareFailed, AdrLoadString(kUnshareFailed), kv::ui::MB_OK);
        return -1;
    }
    const uint16_t code = CallClearKyoyu(m_System, computer, share, user, m_pEasySetting, m_pOwner);
    // 7: the share is gone, only the user's access entry on the folder stayed.
    if (code == 0 || code == 7) {
        Show(kUnshared, AdrLoadString(kUnshared), kv::ui::MB_OK | kv::ui::MB_ICONINFORMATION);
        return 0;
    }
    Show(kUnshareFailed, AdrLoadString(kUnshareFailed), kv::ui::MB_OK);
    return -1;
}

int32_t CQuillmereShares::ApplyShare(CAdrShareData& s) {
    if (!s.m_bAutoShare)
        return 1;
    if (!s.m_bShared && m_nScanUser == 0 && s.m_bCreateUser) {
        // A user that cannot be made does not stop the share: its failure
        // has been shown.
        if (CreateScanUser(m_strScanUser, m_strScanPassword) == 0)
            m_nScanUser = 1;
    }
    if (s.m_bShared)
        return 1;
    if (ShareFolder(s.m_strLocalFolder, s.m_strShareName, s.m_strUserName, s.m_strPassword) != 0)
        return 0;
    s.m_bShared = 1;
    return 1;
}

int32_t CQuillmereShares::RemoveShare(CAdrShareData& s) {
    if (!s.m_bAutoShare || !s.m_bShared)
        return 1;
    if (UnshareFolder(s.m_strComputerName, s.m_strShareName, s.m_strUserName) != 0)
        return 0;
    s.m_bShared = 0;
    return 1;
}

void CQuillmereShares::ApplyShareChanges(CAdrData& book) {
    CTblMap* table = m_History.GetWorkingTable();
    if (table == nullptr)
        return;
    CAdrArray<CAdrShareData> list;
    m_History.GetShareList(&list);
    bool scan_user_in_use = false;
    auto uses_scan_user = [&](const CAdrShareData& s) {
        return s.m_bAutoShare && s.m_strUserName == m_strScanUser &&
               s.m_strPassword == m_strScanPassword;
    };
    auto is_kept = [&](uint16_t number) {
        for (uint16_t k = 0; k < table->GetKeepCount(); ++k)
            if (table->GetKeep(k) == number)
                return true;
        return false;
    };
    try {
        for (uint16_t id = 1; id < table->GetKeepBase() && id <= adr::kMaxServerId; ++id) {
            CAdrShareData* old = nullptr;
            size_t old_at = 0;
            uint16_t number = 0;
            if (table->Lookup(id, number) && number != 0)
                for (size_t i = 0; i < list.GetSize() && !old; ++i)
                    if (list[i] && list[i]->m_nShareNumber == number) {
                        old = list[i];
                        old_at = i;
                    }
            CAdrMemberKvoServer entry;
            CAdrShareData current;
            const bool has_current =
                book.GetServerMember(id, &entry, &current) == 0 && current.m_nServerId != 0;
            if (!old && !has_current)
                continue;
            if (!old) {
                // A new share. One that fails stays in the list unshared, so
                // that the entry keeps its share data and the next save
                // tries again.
                if (ApplyShare(current))
                    book.SetServerMember(&entry, &current);
                list.Add(std::make_unique<CAdrShareData>(current));
                scan_user_in_use = scan_user_in_use || uses_scan_user(current);
                continue;
            }
            if (!has_current) {
                // The entry went, or lost its share data.
                if (is_kept(old->m_nShareNumber))
                    old->m_bAutoShare = 0; // the folder stays shared, no longer the editor's
                else if (RemoveShare(*old))
                    list.RemoveAt(old_at);
                continue;
            }
            if (!current.IsEqual(old, 2)) {
                if (RemoveShare(*old)) {
                    if (ApplyShare(current))
                        book.SetServerMember(&entry, &current);
                    *old = current;
                }
            } else if (current.m_bAutoShare && !current.m_bShared) {
                // A managed share an earlier save could not make.
                if (ApplyShare(current)) {
                    book.SetServerMember(&entry, &current);
                    *old = current;
                }
            }
            if (current.m_nServerId != old->m_nServerId)
                old->m_nServerId = current.m_nServerId;
            scan_user_in_use = scan_user_in_use || uses_scan_user(current);
        }
    } catch (int) {
        // The data model refused a record: the shares done so far stay recorded.
    }
    if (!scan_user_in_use && !m_System.AccountExists(m_strScanUser))
        ForgetScanUser();
    m_History.SetShareList(list);
    m_History.AttachShareData(&book);
}

void CQuillmereShares::CheckSharesAtStart(bool printer_online) {
    if (!printer_online)
        return;
    const CAdrData* book = m_History.GetCurrentSnapshot();
    if (book == nullptr)
        return;
    for (uint16_t id = 1; id <= adr::kMaxServerId; ++id) {
        CAdrMemberKvoServer entry;
        CAdrShareData s;
        if (book->GetServerMember(id, &entry, &s) != 0 || s.m_nServerId == 0)
            continue;
        // Only the shares the editor manages are its to recover, and each
        // for the user it was made for.
        if (!s.m_bAutoShare)
            continue;
        if (!m_System.GetShareNameOfPath(s.m_strLocalFolder).empty())
            continue;
        const std::u16string text = AdrFormat(AdrLoadString(kRecoverShare), {s.m_strShareName});
        if (Show(kRecoverShare, text, kv::ui::MB_YESNO | kv::ui::MB_ICONQUESTION) != kv::ui::IDYES)
            continue;
        if (m_nScanUser == 1 && s.m_strUserName == m_strScanUser &&
            !m_System.AccountExists(m_strScanUser))
            CreateScanUser(m_strScanUser, m_strScanPassword);
        ShareFolder(s.m_strLocalFolder, s.m_strShareName, s.m_strUserName, s.m_strPassword);
    }
}
