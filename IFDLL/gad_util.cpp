/*
 * Runs the book operations on top of CGADFile: a book is read whole into a container, changed
 * there and written back whole. Update and Add compare and rewrite under a single opening of the
 * file. Format and limit errors travel as return values, file errors as CFileException, which
 * Failed turns into a return value. What Lock hands out must go back to Unlock, which also deletes
 * it.
 */
#include "IFDLL/gad_util.h"

#include <map>
#include <memory>
#include <new>

#include "IFDLL/dump_log.h"
#include "IFDLL/file_exception.h"
#include "IFDLL/lang_string.h"
#include "platform/ui/prompt.h"

namespace yarnstok {

namespace {

constexpr uint32_t kOverwriteStringId = 1;

// Gives the file up through Abort, not through the Close of the normal paths. The cause and the
// file name go only to the log; the caller gets the system's error number.
uint32_t Failed(const char* operation, CGADFile& file, const CFileException& e) {
    DumpLog().Error(CDumpLog::kGad, "CGADUtil::%s: (%d, 0x%x, %s)\n", operation, e.m_cause,
                    unsigned(e.m_lOsError), e.m_strFileName.c_str());
    file.Abort();
    return e.m_lOsError;
}

// Both texts must match: the same name with another phone number is no duplicate, and the company,
// note and number are not looked at.
bool SameNameAndPhone(const CAbifMyFaxData& a, const CAbifMyFaxData& b) {
    return CompareText(&a, &b, fields::myfax::name) == 0 &&
           CompareText(&a, &b, fields::myfax::phone) == 0;
}

// Appends the given entries and groups under free numbers. A group's members
// follow their entries to the numbers these got; members that name no
// appended entry would point at someone else's entry and are dropped.
uint32_t AppendBook(CAbifData& into, const CAbifData& given) {
    uint32_t merge = ABIF_OK;
    // Keeps the last failure and lets the other lists go on, so that one refused list does not
    // stop the rest.
    auto note = [&](uint32_t e) {
        if (e != ABIF_OK)
            merge = e;
    };
    auto& entries = into.MyFax();
    // The loop below relies on new entries being placed from this index on in the order given:
    // with 5 entries before, index 7 belongs to given record 2.
    const int32_t before = entries.GetCount();
    note(entries.AppendRenumbered(given.List<CAbifMyFaxData>()));
    std::map<uint16_t, uint16_t> renumbered;
    for (int32_t i = before; i < entries.GetCount(); ++i) {
        const uint16_t old =
            GetField(&given.List<CAbifMyFaxData>().GetAt(i - before), fields::myfax::number);
        // emplace keeps the first pair, so if two given entries share a number, members follow the
        // first of them.
        renumbered.emplace(old, GetField(&entries.GetAt(i), fields::myfax::number));
    }
    CArray2<CAbifMyFaxGroupData> groups;
    groups.SetLimit(-1);
    const auto& given_groups = given.List<CAbifMyFaxGroupData>();
    for (int32_t i = 0; i < given_groups.GetCount(); ++i) {
        CAbifMyFaxGroupData g = given_groups.GetAt(i);
        std::vector<uint16_t> members;
        for (uint16_t m : GetMembers(&g, fields::myfax_group::members))
            if (auto it = renumbered.find(m); it != renumbered.end())
                members.push_back(it->second);
        // If given entries 1 and 2 became 8 and 9, a group of 1, 2 and 7 now holds 8 and 9. A
        // group that loses all its members is still appended, empty.
        SetMembers(&g, fields::myfax_group::members, members);
        groups.Add(1, &g);
    }
    note(into.MyFaxGroup().AppendRenumbered(groups));
    note(into.Fax().AppendRenumbered(given.List<CAbifFaxData>()));
    note(into.FaxGroup().AppendRenumbered(given.List<CAbifFaxGroupData>()));
    note(into.EMail().AppendRenumbered(given.List<CAbifEMailData>()));
    note(into.EMailGroup().AppendRenumbered(given.List<CAbifEMailGroupData>()));
    note(into.ServerAddress().AppendRenumbered(given.List<CAbifServerAddressData>()));
    note(into.EMailSubject().AppendRenumbered(given.List<CAbifEMailSubjectData>()));
    note(into.EMailBody().AppendRenumbered(given.List<CAbifEMailBodyData>()));
    return merge;
}

} // namespace

uint32_t CGADUtil::Read(const std::string& path, CAbifData& data) {
    CGADFile file;
    try {
        file.Open(path, CGADFile::kReadFlags);
        // On an error data may still hold the records read before it.
        const uint32_t e = file.ReadAll(data);
        file.Close();
        return e;
    } catch (const CFileException& e) {
        return Failed("Read", file, e);
    }
}

uint32_t CGADUtil::Write(const std::string& path, const CAbifData& data) {
    CGADFile file;
    try {
        // The write mode does not truncate on opening, so the old book stays in place until
        // WriteAll replaces it.
        file.Open(path, CGADFile::kWriteFlags);
        const uint32_t e = file.WriteAll(data);
        file.Close();
        return e;
    } catch (const CFileException& e) {
        return Failed("Write", file, e);
    }
}

uint32_t CGADUtil::Update(const std::string& path, const CAbifData& baseline,
                          const CAbifData& edited, CAbifData& result, uint32_t flags) {
    CGADFile file;
    try {
        file.Open(path, CGADFile::kWriteFlags);
        // Only a new or empty file is written unasked without a comparison;
        // anything else that does not read as the baseline's book holds
        // someone else's data.
        const bool empty = file.GetLength() == 0;
        auto on_file = std::make_unique<CAbifData>();
        // An empty file has no header and fails here with a format error; the empty flag keeps
        // that from counting as a change.
        const uint32_t read = file.ReadAll(*on_file);
        const bool changed =
            !empty && (read != ABIF_OK || !baseline.IsEqual(*on_file, ABIF_KIND_MYFAX));
        // Frees the comparison copy before the prompt waits and the book is written.
        on_file.reset();
        if (changed) {
            // Asking takes precedence when both flags are set. With neither, a changed file is
            // overwritten.
            if (flags & ABIF_UPDATE_ASK) {
                if (LangMessageBox(kOverwriteStringId,
                                   kv::ui::MB_OKCANCEL | kv::ui::MB_ICONWARNING) != kv::ui::IDOK) {
                    // Both refusals return before result is emptied, so the caller keeps what it
                    // held.
                    file.Close();
                    return ABIF_ERR_CANCELLED;
                }
            } else if (flags & ABIF_UPDATE_KEEP_CHANGED) {
                file.Close();
                return ABIF_ERR_CANCELLED;
            }
        }
        const uint32_t written = file.WriteAll(edited);
        result.RemoveAll();
        // Read back and not copied from edited, so that result shows what the file really keeps:
        // canonical order, and only 30 members of a group that had 35. A write error takes
        // precedence over an error from this read.
        const uint32_t back = file.ReadAll(result);
        file.Close();
        return written != ABIF_OK ? written : back;
    } catch (const CFileException& e) {
        return Failed("Update", file, e);
    }
}

uint32_t CGADUtil::Add(const std::string& path, const CAbifData& data) {
    CGADFile file;
    try {
        file.Open(path, CGADFile::kWriteFlags);
        if (file.GetLength() == 0) {
            // A new book: the given records as they are.
            const uint32_t e = file.WriteAll(data);
            file.Close();
            return e;
        }
        auto book = std::make_unique<CAbifData>();
        const uint32_t read = file.ReadAll(*book);
        if (read != ABIF_OK) {
            // Records that cannot be read back would be lost by a rewrite.
            file.Close();
            return read;
        }
        // The whole check comes before any change, so one match refuses all the given records.
        // They are not compared with each other.
        const auto& given = data.List<CAbifMyFaxData>();
        const auto& existing = book->List<CAbifMyFaxData>();
        for (int32_t i = 0; i < given.GetCount(); ++i)
            for (int32_t j = 0; j < existing.GetCount(); ++j)
                if (SameNameAndPhone(given.GetAt(i), existing.GetAt(j))) {
                    file.Close();
                    return ABIF_ERR_DUPLICATE;
                }
        // A merge error does not stop the write: the book is saved with what could be appended,
        // and the error is returned afterwards.
        const uint32_t merge = AppendBook(*book, data);
        const uint32_t written = file.WriteAll(*book);
        file.Close();
        return written != ABIF_OK ? written : merge;
    } catch (const CFileException& e) {
        return Failed("Add", file, e);
    }
}

// The caller owns the open file. If Open throws, the unique_ptr frees the object and the caller
// gets null, without a log entry.
CGADFile* CGADUtil::Lock(const std::string& path) {
    try {
        auto file = std::make_unique<CGADFile>();
        file->Open(path, CGADFile::kWriteFlags);
        return file.release();
    } catch (const CFileException&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Accepts null, so the result of a failed Lock can be passed on unchecked. The pointer must not be
// used afterwards.
void CGADUtil::Unlock(CGADFile* file) {
    if (file == nullptr)
        return;
    file->Abort();
    delete file;
}

} // namespace yarnstok
