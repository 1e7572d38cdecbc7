#include "IFDLL/csv_import.h"

#include <climits>
#include <new>

#include "IFDLL/abif_records.h"
#include "IFDLL/csv_file.h"
#include "IFDLL/dump_log.h"
#include "IFDLL/import_rules.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

// The field of column, or null when the column is unassigned or beyond the line.
const std::u16string* Column(const std::vector<std::u16string>& fields, int32_t count,
                             int32_t column) {
    if (column < 0 || column >= count || size_t(column) >= fields.size())
        return nullptr;
    return &fields[size_t(column)];
}

// The text's leading decimal number, as a C run-time reader takes it.
int32_t LeadingNumber(const std::u16string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    int64_t v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (s[i] - u'0'), INT32_MAX);
    return int32_t(negative ? -v : v);
}

template <class Work> uint32_t Guarded(Work&& work) {
    try {
        return work();
    } catch (const kv::winerror::FileError& e) {
        return e.code();
    } catch (const std::bad_alloc&) {
        return ABIF_ERR_NO_MEMORY;
    }
}

// Builds the record of target from one line and adds it when it is valid.
uint32_t AddCandidate(int32_t target, CAbifData& book, const std::vector<std::u16string>& fields,
                      int32_t count, const CsvColumnMap& map, std::time_t now) {
    const std::u16string* name = Column(fields, count, map[kCsvName]);
    const std::u16string* number = Column(fields, count, map[kCsvNumber]);
    if (name == nullptr || number == nullptr || name->empty() || number->empty())
        return ABIF_OK;
    if (IsFaxTarget(target)) {
        CAbifFaxData r{};
        SetField(&r, fields::fax::number, uint16_t(book.Fax().GetCount() + 1));
        SetField(&r, fields::fax::name, *name);
        SetField(&r, fields::fax::fax, *number);
        return IsValidFaxEntry(r) ? book.Fax().Add(1, &r) : ABIF_OK;
    }
    if (target == kTargetEMail) {
        CAbifEMailData r{};
        SetField(&r, fields::email::number, uint16_t(book.EMail().GetCount() + 1));
        SetField(&r, fields::email::name, *name);
        SetField(&r, fields::email::address, *number);
        return IsValidEMailEntry(r) ? book.EMail().Add(1, &r) : ABIF_OK;
    }
    if (target == kTargetMyFax) {
        CAbifMyFaxData r{};
        SetField(&r, fields::myfax::number, uint16_t(book.MyFax().GetCount() + 1));
        SetField(&r, fields::myfax::name, *name);
        SetField(&r, fields::myfax::phone, *number);
        if (const std::u16string* company = Column(fields, count, map[kCsvCompany]))
            SetField(&r, fields::myfax::company, *company);
        if (const std::u16string* note = Column(fields, count, map[kCsvNote]))
            SetField(&r, fields::myfax::note, *note);
        const std::u16string* mode = Column(fields, count, map[kCsvCommMode]);
        SetField(&r, fields::myfax::comm_mode, uint8_t(mode ? LeadingNumber(*mode) : 0));
        SetField(&r, fields::myfax::update_time, int64_t(now));
        return IsValidMyFaxEntry(r) ? book.MyFax().Add(1, &r) : ABIF_OK;
    }
    return ABIF_OK; // another kind takes nothing
}

} // namespace

uint32_t ReadCsvFirstLine(const std::string& path, std::vector<std::u16string>& fields) {
    DumpLog().Info(CDumpLog::kImport, "ReadCsvFirstLine: Start\n");
    const uint32_t result = Guarded([&]() -> uint32_t {
        fields.clear();
        CCSVFile file;
        if (const uint32_t opened = file.OpenForReading(path); opened != ABIF_OK)
            return opened;
        const int32_t n = file.ReadRecord(fields);
        if (n == CCSVFile::kNoMemory)
            return ABIF_ERR_NO_MEMORY;
        if (n < 0)
            fields.clear();
        return ABIF_OK;
    });
    DumpLog().Result(result == 0, CDumpLog::kImport, "ReadCsvFirstLine: (0x%x)\n", result);
    return result;
}

uint32_t ReadCsvAll(const std::string& path, int32_t target, CAbifData& candidates,
                    const CsvColumnMap& map, bool skip_first,
                    const std::function<std::time_t()>& now) {
    DumpLog().Info(CDumpLog::kImport, "ReadCsvAll: Start\n");
    const uint32_t result = Guarded([&]() -> uint32_t {
        CCSVFile file;
        const uint32_t opened = file.OpenForReading(path);
        candidates.RemoveAll();
        candidates.MyFax().SetLimit(INT32_MAX);
        candidates.Fax().SetLimit(INT32_MAX);
        candidates.EMail().SetLimit(INT32_MAX);
        if (opened != ABIF_OK)
            return opened;
        const std::time_t stamp = now();
        std::vector<std::u16string> fields;
        for (bool first = true;; first = false) {
            const int32_t n = file.ReadRecord(fields);
            if (n == CCSVFile::kNoMemory)
                return ABIF_ERR_NO_MEMORY;
            if (n < 0)
                return ABIF_OK;
            if (first && skip_first)
                continue;
            if (const uint32_t added = AddCandidate(target, candidates, fields, n, map, stamp))
                return added;
        }
    });
    DumpLog().Result(result == 0, CDumpLog::kImport, "ReadCsvAll: (0x%x)\n", result);
    return result;
}

} // namespace yarnstok
