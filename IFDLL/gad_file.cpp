/*
 * Turns the PC-fax lists of a container into the units of a book file and back. Reading checks the
 * header, then picks a record reader by tag; the reader fills a zeroed record step by step and
 * adds it to the container only after its end unit was found. Writing takes a sorted copy, builds
 * the records in the image and hands them over with one Replace. Readers and writers mirror each
 * other field by field, so a change of order on one side needs the same change on the other.
 */
#include "IFDLL/gad_file.h"

#include <cstring>

namespace yarnstok {

// The extra element holds the literal's closing zero, which is neither written nor compared.
const char16_t CGADFile::kMagic[kMagicUnits + 1] = u"KELO_VEKAR_KVO_ADDRESS_BOOK_1000";

namespace {
namespace mf = fields::myfax;
namespace mg = fields::myfax_group;
} // namespace

uint32_t CGADFile::Expect(uint16_t unit) {
    uint16_t u;
    return ReadUnit(u) && u == unit ? ABIF_OK : ABIF_ERR_FILE_FORMAT;
}

// Copies the bytes unexamined, which is what lets a number or a time contain 0x0003 or 0x0004. A
// short read counts as a format error.
uint32_t CGADFile::ReadRaw(void* record, size_t offset, size_t n) {
    return Read(static_cast<uint8_t*>(record) + offset, n) == n ? ABIF_OK : ABIF_ERR_FILE_FORMAT;
}

// Units up to the separator, which it consumes; more than max_units before
// it is a format error. The record is zero-filled, so the text ends in 0.
uint32_t CGADFile::ReadText(void* record, TextField field, size_t max_units) {
    uint8_t* out = static_cast<uint8_t*>(record) + field.offset;
    for (size_t n = 0;; ++n) {
        uint16_t u;
        if (!ReadUnit(u))
            return ABIF_ERR_FILE_FORMAT;
        if (u == kSeparator)
            return ABIF_OK;
        // Tested after the separator, so a text of exactly max_units passes: with 32, the loop
        // stores units 0 to 31 and the next one must be the separator.
        if (n == max_units)
            return ABIF_ERR_FILE_FORMAT;
        out[2 * n] = uint8_t(u);
        out[2 * n + 1] = uint8_t(u >> 8);
    }
}

uint32_t CGADFile::ReadHeader() {
    SeekToBegin();
    char16_t text[256];
    size_t n = 0;
    for (;;) {
        uint16_t u;
        if (!ReadUnit(u))
            return ABIF_ERR_FILE_FORMAT;
        if (u == kEnd)
            break;
        if (n == 256)
            return ABIF_ERR_FILE_FORMAT; // the unit after 256 stored ones must end the header
        text[n++] = char16_t(u);
    }
    // The length is compared first, so that memcmp looks only at units that were really stored;
    // text is not initialised.
    if (n != kMagicUnits || std::memcmp(text, kMagic, 2 * kMagicUnits) != 0)
        return ABIF_ERR_FILE_FORMAT;
    return ABIF_OK;
}

uint32_t CGADFile::ReadMyFax(CAbifData& data) {
    CAbifMyFaxData r;
    // ReadText writes no closing zero, so shorter texts rely on this fill to end.
    std::memset(&r, 0, sizeof r);
    uint16_t mode;
    // From here on e carries the first failure: once it is set, the later steps are skipped and
    // that error is returned.
    uint32_t e = ReadRaw(&r, mf::number.offset, 2);
    if (e == 0)
        e = Expect(kSeparator);
    if (e == 0)
        e = ReadText(&r, mf::name, kNameUnits);
    if (e == 0)
        e = ReadText(&r, mf::phone, kPhoneUnits);
    if (e == 0)
        e = ReadText(&r, mf::company, kCompanyUnits);
    if (e == 0)
        e = ReadText(&r, mf::note, kNoteUnits);
    if (e == 0)
        e = ReadUnit(mode) ? ABIF_OK : ABIF_ERR_FILE_FORMAT;
    if (e == 0) {
        // The file holds the mode as a full unit but the record as a byte, so the high byte is
        // dropped: 0x0102 becomes 2.
        SetField(&r, mf::comm_mode, uint8_t(mode));
        e = Expect(kSeparator);
    }
    if (e == 0)
        e = ReadRaw(&r, mf::update_time.offset, 8);
    if (e == 0)
        e = Expect(kSeparator);
    if (e == 0)
        e = ReadText(&r, mf::reserved, kReservedUnits);
    if (e == 0)
        e = Expect(kEnd);
    if (e != 0)
        return e;
    // The result of Add is passed on, so a refused record ends the loop in ReadAll like a format
    // error does.
    return data.MyFax().Add(1, &r);
}

uint32_t CGADFile::ReadMyFaxGroup(CAbifData& data) {
    CAbifMyFaxGroupData r;
    std::memset(&r, 0, sizeof r);
    uint32_t e = ReadRaw(&r, mg::number.offset, 2);
    if (e == 0)
        e = Expect(kSeparator);
    if (e == 0)
        e = ReadText(&r, mg::name, kNameUnits);
    if (e == 0)
        e = ReadRaw(&r, mg::update_time.offset, 8);
    if (e == 0)
        e = Expect(kSeparator);
    if (e == 0)
        e = ReadRaw(&r, mg::members.count_offset, 2);
    if (e == 0)
        e = Expect(kSeparator);
    // The count comes from the file and sets the length of the next read, so it must be checked
    // first; 30 members make 60 bytes.
    if (e == 0 && GetMemberCount(&r, mg::members) > kMaxMembers)
        e = ABIF_ERR_FILE_FORMAT;
    if (e == 0)
        e = ReadRaw(&r, mg::members.offset, 2 * size_t(GetMemberCount(&r, mg::members)));
    if (e == 0)
        e = Expect(kSeparator);
    if (e == 0)
        e = Expect(kEnd);
    if (e != 0)
        return e;
    return data.MyFaxGroup().Add(1, &r);
}

uint32_t CGADFile::ReadAll(CAbifData& data) {
    // Done before the header check, so a file with a wrong header leaves data empty and not with
    // its former records.
    data.RemoveAll();
    ReadLock lock(*this);
    uint32_t e = ReadHeader();
    if (e != 0)
        return e;
    for (;;) {
        uint16_t tag;
        if (!ReadUnit(tag))
            tag = 0; // the end of the file ends the book, even inside a unit
        if (tag == 0)
            break;
        if (tag == kTagMyFax)
            e = ReadMyFax(data);
        else if (tag == kTagMyFaxGroup)
            e = ReadMyFaxGroup(data);
        else
            e = ABIF_ERR_FILE_FORMAT;
        if (e != 0)
            break;
    }
    // Also runs after a record has failed, which puts the records read up to then in order. Only a
    // header error returns earlier, when data is still empty.
    data.Validate();
    return e;
}

void CGADFile::WriteHeader() {
    Image().clear();
    for (size_t i = 0; i < kMagicUnits; ++i)
        PutUnit(kMagic[i]);
    PutUnit(kEnd);
}

// Up to the text's first zero or max_units. The format has no escape for its
// control units, and a separator or end unit inside a text would make the
// whole book unreadable: they are written as U+FFFD.
void CGADFile::WriteText(const void* record, TextField field, size_t max_units) {
    // The smaller of the file's limit and the field's own size, so that a short field is not read
    // past its end.
    const size_t n = std::min(max_units, field.units);
    for (size_t i = 0; i < n; ++i) {
        char16_t c = TextUnit(record, field, i);
        if (c == 0)
            break;
        if (c == kSeparator || c == kEnd)
            c = u'\uFFFD';
        PutUnit(c);
    }
    PutUnit(kSeparator);
}

void CGADFile::WriteMyFaxList(const CArray2<CAbifMyFaxData>& list) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const CAbifMyFaxData& r = list.GetAt(i);
        PutUnit(kTagMyFax);
        PutUnit(GetField(&r, mf::number));
        PutUnit(kSeparator);
        WriteText(&r, mf::name, kNameUnits);
        WriteText(&r, mf::phone, kPhoneUnits);
        WriteText(&r, mf::company, kCompanyUnits);
        WriteText(&r, mf::note, kNoteUnits);
        PutUnit(GetField(&r, mf::comm_mode));
        PutUnit(kSeparator);
        PutBytes(reinterpret_cast<const uint8_t*>(&r) + mf::update_time.offset, 8);
        PutUnit(kSeparator);
        WriteText(&r, mf::reserved, kReservedUnits);
        PutUnit(kEnd);
    }
}

// A group counting more than 30 members (no part of the library makes one)
// is written with its first 30, so that the file stays readable.
void CGADFile::WriteMyFaxGroupList(const CArray2<CAbifMyFaxGroupData>& list) {
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const CAbifMyFaxGroupData& r = list.GetAt(i);
        const uint16_t count =
            uint16_t(std::min<size_t>(CountedMembers(&r, mg::members), kMaxMembers));
        PutUnit(kTagMyFaxGroup);
        PutUnit(GetField(&r, mg::number));
        PutUnit(kSeparator);
        WriteText(&r, mg::name, kNameUnits);
        PutBytes(reinterpret_cast<const uint8_t*>(&r) + mg::update_time.offset, 8);
        PutUnit(kSeparator);
        // The reader derives the length of the member block from this unit, so it must match the
        // bytes written below: 3 members, 6 bytes.
        PutUnit(count);
        PutUnit(kSeparator);
        PutBytes(reinterpret_cast<const uint8_t*>(&r) + mg::members.offset, 2 * size_t(count));
        PutUnit(kSeparator);
        PutUnit(kEnd);
    }
}

uint32_t CGADFile::WriteAll(const CAbifData& data) {
    const CAbifData::Validated sorted = data.MakeValidatedCopy();
    WriteHeader();
    // The most a record takes, so that the image is never moved while it grows.
    const size_t entry_units =
        20 + kNameUnits + kPhoneUnits + kCompanyUnits + kNoteUnits + kReservedUnits;
    const size_t group_units = 16 + kNameUnits + kMaxMembers;
    // An entry comes to at most 484 units (968 bytes) and a group to 78 units (156 bytes); the
    // factor 2 turns units into bytes.
    Image().reserve(Image().size() +
                    2 * (entry_units * size_t(sorted->List<CAbifMyFaxData>().GetCount()) +
                         group_units * size_t(sorted->List<CAbifMyFaxGroupData>().GetCount())));
    WriteMyFaxList(sorted->List<CAbifMyFaxData>());
    WriteMyFaxGroupList(sorted->List<CAbifMyFaxGroupData>());
    Replace();
    return ABIF_OK;
}

} // namespace yarnstok
