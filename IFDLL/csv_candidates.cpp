/*
 * Turns CSV records into address records twice over: once to decide which to offer, and again
 * whenever one is wanted. Read runs the reader through the file and lets BuildRecord filter; what
 * passes is kept as an offset. Texts, Column and AddTo go through Rebuild, which seeks there and
 * calls BuildRecord with the same target_, map_ and stamp_, so the result matches the first pass
 * as long as the file does. These const methods move reader_ and overwrite scratch_, so two calls
 * must not overlap.
 */
#include "IFDLL/csv_candidates.h"

#include <algorithm>
#include <climits>

#include "IFDLL/abif_records.h"
#include "IFDLL/import_rules.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

// The text's leading decimal number, as a C run-time reader takes it.
int32_t LeadingNumber(const std::u16string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t'))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+'))
        negative = s[i++] == u'-';
    // Clamping at each digit keeps v * 10 within 64 bits however long the text is: "-9999999999"
    // gives -2147483647. Text without digits gives 0.
    int64_t v = 0;
    for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i)
        v = std::min<int64_t>(v * 10 + (s[i] - u'0'), INT32_MAX);
    return int32_t(negative ? -v : v);
}

// The field of column decoded into text; false when the column is
// unassigned or beyond the fields counted.
bool Column(CCsvReader& reader, int32_t count, int32_t column, std::u16string& text) {
    // On false, text keeps what an earlier line left in it, so callers must test the result before
    // they use it.
    if (column < 0 || column >= count || size_t(column) >= reader.field_count())
        return false;
    reader.Field(size_t(column), text);
    return true;
}

// The record of target from the record the reader holds (count fields
// counted), numbered number; false when the line gives none or the record
// fails the kind's rules.
bool BuildRecord(CCsvReader& reader, int32_t count, int32_t target, const CsvColumnMap& map,
                 uint16_t number, std::time_t stamp, CCsvCandidates::Built& out,
                 std::u16string* text) {
    std::u16string& name = text[kCsvName];
    std::u16string& phone = text[kCsvNumber];
    if (!Column(reader, count, map[kCsvName], name) || name.empty() ||
        !Column(reader, count, map[kCsvNumber], phone) || phone.empty())
        return false;
    if (IsFaxTarget(target)) {
        CAbifFaxData& r = out.fax;
        r = {};
        SetField(&r, fields::fax::number, number);
        SetField(&r, fields::fax::name, name);
        SetField(&r, fields::fax::fax, phone);
        return IsValidFaxEntry(r);
    }
    if (target == kTargetEMail) {
        CAbifEMailData& r = out.email;
        r = {};
        SetField(&r, fields::email::number, number);
        SetField(&r, fields::email::name, name);
        // For this kind the number column holds the address.
        SetField(&r, fields::email::address, phone);
        return IsValidEMailEntry(r);
    }
    if (target == kTargetMyFax) {
        CAbifMyFaxData& r = out.myfax;
        // Read reuses one Built for the whole file; without this reset a line lacking a company or
        // note would inherit the one before.
        r = {};
        SetField(&r, fields::myfax::number, number);
        SetField(&r, fields::myfax::name, name);
        SetField(&r, fields::myfax::phone, phone);
        if (Column(reader, count, map[kCsvCompany], text[kCsvCompany]))
            SetField(&r, fields::myfax::company, text[kCsvCompany]);
        if (Column(reader, count, map[kCsvNote], text[kCsvNote]))
            SetField(&r, fields::myfax::note, text[kCsvNote]);
        // The flag decides, not the text, which may be left from an earlier line. The cast below
        // keeps the low eight bits: "3 x" gives 3 and "257" gives 1.
        const bool mode = Column(reader, count, map[kCsvCommMode], text[kCsvCommMode]);
        SetField(&r, fields::myfax::comm_mode,
                 uint8_t(mode ? LeadingNumber(text[kCsvCommMode]) : 0));
        SetField(&r, fields::myfax::update_time, int64_t(stamp));
        return IsValidMyFaxEntry(r);
    }
    return false; // another kind takes nothing
}

uint32_t Append(int32_t target, const CCsvCandidates::Built& r, CAbifData& book) {
    // IsFull is asked first, so a full list gives ABIF_ERR_LIMIT without a call to Add.
    if (IsFaxTarget(target))
        return book.Fax().IsFull() ? ABIF_ERR_LIMIT : book.Fax().Add(1, &r.fax);
    if (target == kTargetMyFax)
        return book.MyFax().IsFull() ? ABIF_ERR_LIMIT : book.MyFax().Add(1, &r.myfax);
    if (target == kTargetEMail)
        return book.EMail().IsFull() ? ABIF_ERR_LIMIT : book.EMail().Add(1, &r.email);
    return ABIF_ERR_LIMIT;
}

} // namespace

void CCsvCandidates::Clear() {
    reader_.Close();
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<uint64_t>().swap(offsets_);
    target_ = 0;
    map_ = kNoColumns;
}

uint32_t CCsvCandidates::Read(const std::string& path, int32_t target, const CsvColumnMap& map,
                              bool skip_first, std::time_t stamp) {
    Clear();
    target_ = target;
    map_ = map;
    stamp_ = stamp;
    if (const uint32_t opened = reader_.Open(path); opened != ABIF_OK) {
        reader_.Close();
        return opened;
    }
    Built built;
    for (bool first = true;; first = false) {
        const int32_t n = reader_.ReadRecord();
        if (n < 0) {
            // Lines are built again from the file as it is then, and the
            // last block read is not kept with the offsets.
            reader_.Release(0);
            return ABIF_OK;
        }
        // Reading the record is what moves the reader past it; it takes no number.
        if (first && skip_first)
            continue;
        // The number is the count kept so far plus one, so refused records leave no gap. If the
        // second of three is refused, the third gets number 2 at index 1, and Rebuild(1) computes
        // the same 2.
        if (!BuildRecord(reader_, n, target_, map_, uint16_t(offsets_.size() + 1), stamp_, built,
                         scratch_))
            continue;
        offsets_.push_back(reader_.record_offset());
    }
}

// i must lie between 0 and Count() - 1, as it indexes offsets_ directly. Only file errors are
// turned into false; other exceptions pass through.
bool CCsvCandidates::Rebuild(int32_t i, Built& built) const {
    built = {};
    try {
        reader_.Seek(offsets_[size_t(i)]);
        const int32_t n = reader_.ReadRecord();
        return n >= 0 &&
               BuildRecord(reader_, n, target_, map_, uint16_t(i + 1), stamp_, built, scratch_);
    } catch (const kv::winerror::FileError&) {
        built = {};
        return false;
    }
}

std::vector<std::u16string> CCsvCandidates::TextsOf(const Built& built) const {
    if (IsFaxTarget(target_))
        return RecordTexts(built.fax);
    if (target_ == kTargetMyFax)
        return RecordTexts(built.myfax);
    return RecordTexts(built.email);
}

std::vector<std::u16string> CCsvCandidates::Texts(int32_t i) const {
    Built built;
    // The result is not needed here: after a file error built is blank, and the texts of a blank
    // record are returned.
    Rebuild(i, built);
    return TextsOf(built);
}

CTextColumn CCsvCandidates::Column(int32_t column, const std::vector<int32_t>& indices) const {
    CTextColumn out;
    out.Reserve(indices.size());
    Built built;
    for (int32_t i : indices) {
        // A row is pushed for each index even when the line fails, so row k stays the text of
        // indices[k]. column counts the entries of RecordTexts, not the fields of the file; a
        // negative one becomes a huge size_t and gives an empty text.
        Rebuild(i, built);
        const auto texts = TextsOf(built);
        out.Push(size_t(column) < texts.size() ? std::u16string_view(texts[size_t(column)])
                                               : std::u16string_view());
    }
    return out;
}

uint32_t CCsvCandidates::AddTo(int32_t i, CAbifData& book) const {
    Built built;
    // The two failures stay apart: ABIF_ERR_FAILED when the line gives no record, Append's code
    // when the book does not take it.
    if (!Rebuild(i, built))
        return ABIF_ERR_FAILED;
    return Append(target_, built, book);
}

} // namespace yarnstok
