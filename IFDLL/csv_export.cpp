/*
 * Writes one list of the container to a CSV file that takes the target's place only once it is
 * complete. ExportCsv checks the kind, opens a stream through CReplaceFile and lends it to a
 * CCSVFile; WriteKind picks the list and its columns, and WriteList turns each record into fields.
 * File errors arrive as exceptions, which ExportCsv logs and turns into return codes.
 */
#include "IFDLL/csv_export.h"

#include <new>
#include <vector>

#include "IFDLL/abif_records.h"
#include "IFDLL/csv_file.h"
#include "IFDLL/dump_log.h"
#include "IFDLL/replace_file.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

constexpr int kGenericCause = 1; // the file-exception cause of every failure here

// to_string gives ASCII digits only, so widening byte by byte is enough.
std::u16string Decimal(uint16_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

template <class R, class Fields>
uint32_t WriteList(CCSVFile& csv, const CArray2<R>& list, Fields&& fields_of) {
    std::vector<std::u16string> fields;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        fields = fields_of(list.GetAt(i));
        // Only lack of memory shows in this result; a failed write leaves as a FileError. An empty
        // list writes nothing and succeeds.
        if (csv.WriteRecord(fields) == CCSVFile::kNoMemory)
            return ABIF_ERR_NO_MEMORY;
    }
    return ABIF_OK;
}

// The default branch stands for e-mail, so the caller has to refuse unknown kinds first. My Fax
// lines carry no record number; the other two kinds begin with it.
uint32_t WriteKind(CCSVFile& csv, int32_t kind, const CAbifData& data) {
    switch (kind) {
    case kExportMyFax:
        return WriteList(csv, data.List<CAbifMyFaxData>(), [](const CAbifMyFaxData& r) {
            return std::vector<std::u16string>{
                GetField(&r, fields::myfax::name), GetField(&r, fields::myfax::phone),
                GetField(&r, fields::myfax::company), GetField(&r, fields::myfax::note)};
        });
    case kExportFax:
        return WriteList(csv, data.List<CAbifFaxData>(), [](const CAbifFaxData& r) {
            return std::vector<std::u16string>{Decimal(GetField(&r, fields::fax::number)),
                                               GetField(&r, fields::fax::name),
                                               GetField(&r, fields::fax::fax)};
        });
    default:
        return WriteList(csv, data.List<CAbifEMailData>(), [](const CAbifEMailData& r) {
            return std::vector<std::u16string>{Decimal(GetField(&r, fields::email::number)),
                                               GetField(&r, fields::email::name),
                                               GetField(&r, fields::email::address)};
        });
    }
}

} // namespace

uint32_t ExportCsv(const std::string& path, int32_t kind, const CAbifData& data) {
    // Any other kind used to truncate the file and report success.
    if (kind != kExportMyFax && kind != kExportFax && kind != kExportEMail)
        return ABIF_ERR_FAILED;
    try {
        CReplaceFile out(path);
        CCSVFile csv;
        csv.AttachForWriting(out.Open(), path);
        // Returning here skips Commit. csv is declared after out and so destroyed before it,
        // letting go of the stream first.
        if (const uint32_t r = WriteKind(csv, kind, data); r != ABIF_OK)
            return r;
        // Drops csv's pointer to the stream without closing it, so nothing more can be written
        // through csv once Commit begins.
        csv.Close();
        out.Commit();
        return ABIF_OK;
    } catch (const kv::winerror::FileError& e) {
        DumpLog().Error(CDumpLog::kImport, "Export: (%d, 0x%x, %s)\n", kGenericCause, e.code(),
                        path.c_str());
        return e.code();
    } catch (const std::bad_alloc&) {
        return ABIF_ERR_NO_MEMORY;
    }
}

} // namespace yarnstok
