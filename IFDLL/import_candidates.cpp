/*
 * Gives the line selection one view of the records on offer and copies single ones into another
 * book. Count, Texts and AddTo pick the list by target kind, so an index is a position in that
 * list and must lie below Count(). RecordTexts fixes the column order, which lets Column pick a
 * text by its number.
 */
#include "IFDLL/import_candidates.h"

#include "IFDLL/abif_records.h"
#include "IFDLL/import_rules.h"

namespace yarnstok {

CTextColumn CImportCandidates::Column(int32_t column, const std::vector<int32_t>& indices) const {
    CTextColumn out;
    out.Reserve(indices.size());
    for (int32_t i : indices) {
        const auto texts = Texts(i);
        // A column the record lacks gives an empty text and is not skipped, so that text k still
        // belongs to indices[k]. A negative column ends up here too, as size_t makes it huge.
        out.Push(size_t(column) < texts.size() ? std::u16string_view(texts[size_t(column)])
                                               : std::u16string_view());
    }
    return out;
}

std::vector<std::u16string> RecordTexts(const CAbifFaxData& r) {
    return {GetField(&r, fields::fax::name), GetField(&r, fields::fax::fax)};
}

std::vector<std::u16string> RecordTexts(const CAbifMyFaxData& r) {
    return {GetField(&r, fields::myfax::name), GetField(&r, fields::myfax::phone),
            GetField(&r, fields::myfax::company), GetField(&r, fields::myfax::note)};
}

std::vector<std::u16string> RecordTexts(const CAbifEMailData& r) {
    return {GetField(&r, fields::email::name), GetField(&r, fields::email::address)};
}

int32_t CBookCandidates::Count() const {
    if (IsFaxTarget(target_))
        return book_.List<CAbifFaxData>().GetCount();
    if (target_ == kTargetMyFax)
        return book_.List<CAbifMyFaxData>().GetCount();
    if (target_ == kTargetEMail)
        return book_.List<CAbifEMailData>().GetCount();
    return 0;
}

std::vector<std::u16string> CBookCandidates::Texts(int32_t i) const {
    if (IsFaxTarget(target_))
        return RecordTexts(book_.List<CAbifFaxData>().GetAt(i));
    if (target_ == kTargetMyFax)
        return RecordTexts(book_.List<CAbifMyFaxData>().GetAt(i));
    // Other target kinds fall through to here as well, but for them Count() is 0 and no index is
    // valid.
    return RecordTexts(book_.List<CAbifEMailData>().GetAt(i));
}

uint32_t CBookCandidates::AddTo(int32_t i, CAbifData& book) const {
    // A full list is reported here without calling Add, so the target book stays unchanged.
    if (IsFaxTarget(target_))
        return book.Fax().IsFull() ? ABIF_ERR_LIMIT
                                   : book.Fax().Add(1, &book_.List<CAbifFaxData>().GetAt(i));
    if (target_ == kTargetMyFax)
        return book.MyFax().IsFull() ? ABIF_ERR_LIMIT
                                     : book.MyFax().Add(1, &book_.List<CAbifMyFaxData>().GetAt(i));
    if (target_ == kTargetEMail)
        return book.EMail().IsFull() ? ABIF_ERR_LIMIT
                                     : book.EMail().Add(1, &book_.List<CAbifEMailData>().GetAt(i));
    return ABIF_ERR_LIMIT;
}

} // namespace yarnstok
