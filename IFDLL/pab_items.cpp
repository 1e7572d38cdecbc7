/*
 * Converts address-book records to and from the items inside packet blocks, one PabItem
 * specialization per record type. Write lays numbers and texts at fixed offsets and takes no
 * buffer size, so the caller must have made room for the whole item. Read checks the bytes
 * available before touching them, clears the record, fills it and reports the bytes used, so that
 * a caller can step to the next item. Texts pass through PutText on the way out and through
 * GetText and StoreText on the way in, which cut them to the width of the receiving field.
 */
#include "IFDLL/pab_items.h"

#include <cstring>

#include "IFDLL/utf16.h"

namespace yarnstok::pab {

namespace f = fields;

namespace {

// Item fields: offset, width, most bytes with the zero.
constexpr TextSpot kEMailName{2, 34, 33};
constexpr TextSpot kEMailAddress{36, 66, 65};
constexpr TextSpot kEMailGroupName{4, 34, 33};
// The server fields follow one another closely: the name ends at 38, the server at 104, the port
// takes 104 and 105, the login starts at 106, and the share ends at 336 + 34 = 370, the item size.
// Changing one width moves every later offset.
constexpr TextSpot kServerName{4, 34, 33};
constexpr TextSpot kServerServer{38, 66, 65};
// The limit equals the width here, so 97 bytes of text and the zero fill the field; the other
// texts stop one byte short of their width.
constexpr TextSpot kServerLogin{106, 98, 98};
constexpr TextSpot kServerPassword{204, 34, 33};
constexpr TextSpot kServerPath{238, 98, 97};
constexpr TextSpot kServerShare{336, 34, 33};
constexpr TextSpot kFaxName{2, 34, 33};
constexpr TextSpot kFaxNumber{36, 52, 51};
constexpr TextSpot kFaxGroupName{2, 34, 33};
constexpr TextSpot kSubject{0, 52, 51};
constexpr TextSpot kBody{0, 202, 201};

// Length of the UTF-8 sequence that starts with byte b (1 for a stray byte).
size_t SequenceLength(unsigned char b) {
    return b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
}

// Cuts twice: GetText stays inside the item's field, then StoreText fits the result to the
// record's own field, which is measured in UTF-16 units.
void Put(void* record, TextField field, const uint8_t* item, TextSpot spot) {
    StoreText(record, field, GetText(item, spot));
}

template <class R> void PutNumber(const R& r, U16Field field, uint8_t* out) {
    PutU16(out, GetField(&r, field));
}

} // namespace

void PutText(uint8_t* item, TextSpot spot, std::u16string_view text) {
    uint8_t* field = item + spot.offset;
    // Clearing the full width first supplies the closing zero and leaves no old bytes behind a
    // short text.
    std::memset(field, 0, spot.width);
    const std::string utf8 = Utf16ToUtf8(text);
    const size_t room = spot.max_bytes - 1;
    size_t n = 0;
    // Utf16ToUtf8 gives well-formed UTF-8: whole sequences only.
    while (n < utf8.size()) {
        const size_t len = SequenceLength(static_cast<unsigned char>(utf8[n]));
        // Stops before a character that does not fit whole. An e-mail name has room for 33 - 1 =
        // 32 bytes: after 31 ASCII letters a two-byte character would need 33, so only the 31 are
        // stored.
        if (n + len > room)
            break;
        n += len;
    }
    std::memcpy(field, utf8.data(), n);
}

std::u16string GetText(const uint8_t* item, TextSpot spot) {
    const char* field = reinterpret_cast<const char*>(item + spot.offset);
    // The search ends at the field's width; a field with no zero is taken in full and does not run
    // on into the next one.
    const void* zero = std::memchr(field, 0, spot.width);
    const size_t n = zero ? size_t(static_cast<const char*>(zero) - field) : spot.width;
    return Utf8ToUtf16(std::string_view(field, n));
}

void StoreText(void* record, TextField field, std::u16string_view text) {
    // A high surrogate whose partner was cut off goes too.
    SetField(record, field, text.substr(0, kv::utf16_whole_prefix(text, field.units - 1)));
}

// E-mail entry: number, name, address.
void PabItem<CAbifEMailData>::Write(const CAbifEMailData& r, uint8_t* out) {
    std::memset(out, 0, PAB_EMAIL_ITEM_SIZE);
    PutNumber(r, f::email::number, out);
    PutText(out, kEMailName, GetField(&r, f::email::name));
    PutText(out, kEMailAddress, GetField(&r, f::email::address));
}
// When the result is not ok, r and used keep their old values; the other Read methods hold to this
// too.
ItemRead PabItem<CAbifEMailData>::Read(const uint8_t* p, size_t avail, CAbifEMailData& r,
                                       size_t& used) {
    if (avail < PAB_EMAIL_ITEM_SIZE)
        return ItemRead::truncated;
    r = {};
    SetField(&r, f::email::number, GetU16(p));
    Put(&r, f::email::name, p, kEMailName);
    Put(&r, f::email::address, p, kEMailAddress);
    used = PAB_EMAIL_ITEM_SIZE;
    return ItemRead::ok;
}

// E-mail group: number, member count, name, members.
size_t PabItem<CAbifEMailGroupData>::Size(const CAbifEMailGroupData& r) {
    // Three counted members give 38 + 2 * 3 = 44 bytes.
    return PAB_EMAILGROUP_ITEM_SIZE + 2 * CountedMembers(&r, f::email_group::members);
}
void PabItem<CAbifEMailGroupData>::Write(const CAbifEMailGroupData& r, uint8_t* out) {
    const std::vector<uint16_t> members = GetMembers(&r, f::email_group::members);
    std::memset(out, 0, PAB_EMAILGROUP_ITEM_SIZE);
    PutNumber(r, f::email_group::number, out);
    // The member limit is not checked here: the caller must have refused larger groups, since Read
    // would reject the item and the loop below writes 2 bytes for each member.
    PutU16(out + 2, uint16_t(members.size()));
    PutText(out, kEMailGroupName, GetField(&r, f::email_group::name));
    for (size_t i = 0; i < members.size(); ++i)
        PutU16(out + PAB_EMAILGROUP_ITEM_SIZE + 2 * i, members[i]);
}
ItemRead PabItem<CAbifEMailGroupData>::Read(const uint8_t* p, size_t avail, CAbifEMailGroupData& r,
                                            size_t& used) {
    if (avail < PAB_EMAILGROUP_ITEM_SIZE)
        return ItemRead::truncated;
    const uint16_t n = GetU16(p + 2);
    // The limit comes before the second length check, so a count of 11 is over_limit even if its
    // members are missing too. A count of 10 needs 38 + 20 = 58 bytes, and 57 are truncated.
    if (n > PAB_EMAILGROUP_MEMBERS)
        return ItemRead::over_limit;
    if (avail < PAB_EMAILGROUP_ITEM_SIZE + 2 * size_t(n))
        return ItemRead::truncated;
    r = {};
    SetField(&r, f::email_group::number, GetU16(p));
    Put(&r, f::email_group::name, p, kEMailGroupName);
    std::vector<uint16_t> members(n);
    for (size_t i = 0; i < n; ++i)
        members[i] = GetU16(p + PAB_EMAILGROUP_ITEM_SIZE + 2 * i);
    SetMembers(&r, f::email_group::members, members);
    used = PAB_EMAILGROUP_ITEM_SIZE + 2 * size_t(n);
    return ItemRead::ok;
}

// Server entry: number, type, 0, name, server, port, login, password, path, share.
void PabItem<CAbifServerAddressData>::Write(const CAbifServerAddressData& r, uint8_t* out) {
    // Byte 3, between the type and the name, is written by nothing below and gets its zero from
    // this.
    std::memset(out, 0, PAB_SERVER_ITEM_SIZE);
    PutNumber(r, f::server::number, out);
    out[2] = GetField(&r, f::server::type);
    PutText(out, kServerName, GetField(&r, f::server::name));
    PutText(out, kServerServer, GetField(&r, f::server::server));
    PutU16(out + 104, GetField(&r, f::server::port));
    PutText(out, kServerLogin, GetField(&r, f::server::login));
    PutText(out, kServerPassword, GetField(&r, f::server::password));
    PutText(out, kServerPath, GetField(&r, f::server::path));
    PutText(out, kServerShare, GetField(&r, f::server::share));
}
ItemRead PabItem<CAbifServerAddressData>::Read(const uint8_t* p, size_t avail,
                                               CAbifServerAddressData& r, size_t& used) {
    if (avail < PAB_SERVER_ITEM_SIZE)
        return ItemRead::truncated;
    r = {};
    SetField(&r, f::server::number, GetU16(p));
    // The type byte is stored as it comes; no value is refused at this point.
    SetField(&r, f::server::type, p[2]);
    Put(&r, f::server::name, p, kServerName);
    Put(&r, f::server::server, p, kServerServer);
    SetField(&r, f::server::port, GetU16(p + 104));
    Put(&r, f::server::login, p, kServerLogin);
    Put(&r, f::server::password, p, kServerPassword);
    Put(&r, f::server::path, p, kServerPath);
    Put(&r, f::server::share, p, kServerShare);
    used = PAB_SERVER_ITEM_SIZE;
    return ItemRead::ok;
}

// Fax entry: speed-dial number, name, fax number.
void PabItem<CAbifFaxData>::Write(const CAbifFaxData& r, uint8_t* out) {
    std::memset(out, 0, PAB_FAX_ITEM_SIZE);
    PutNumber(r, f::fax::number, out);
    PutText(out, kFaxName, GetField(&r, f::fax::name));
    PutText(out, kFaxNumber, GetField(&r, f::fax::fax));
}
ItemRead PabItem<CAbifFaxData>::Read(const uint8_t* p, size_t avail, CAbifFaxData& r,
                                     size_t& used) {
    if (avail < PAB_FAX_ITEM_SIZE)
        return ItemRead::truncated;
    r = {};
    SetField(&r, f::fax::number, GetU16(p));
    Put(&r, f::fax::name, p, kFaxName);
    Put(&r, f::fax::fax, p, kFaxNumber);
    used = PAB_FAX_ITEM_SIZE;
    return ItemRead::ok;
}

// Fax group: number, name, member count (after the name here), members.
size_t PabItem<CAbifFaxGroupData>::Size(const CAbifFaxGroupData& r) {
    return PAB_FAXGROUP_ITEM_SIZE + 2 * CountedMembers(&r, f::fax_group::members);
}
void PabItem<CAbifFaxGroupData>::Write(const CAbifFaxGroupData& r, uint8_t* out) {
    const std::vector<uint16_t> members = GetMembers(&r, f::fax_group::members);
    std::memset(out, 0, PAB_FAXGROUP_ITEM_SIZE);
    PutNumber(r, f::fax_group::number, out);
    PutText(out, kFaxGroupName, GetField(&r, f::fax_group::name));
    // The count sits at 36, behind the name, where an e-mail group has it at 2. The two group
    // layouts are both 38 bytes before the members, so mixing them up would not show in the size.
    PutU16(out + 36, uint16_t(members.size()));
    for (size_t i = 0; i < members.size(); ++i)
        PutU16(out + PAB_FAXGROUP_ITEM_SIZE + 2 * i, members[i]);
}
ItemRead PabItem<CAbifFaxGroupData>::Read(const uint8_t* p, size_t avail, CAbifFaxGroupData& r,
                                          size_t& used) {
    if (avail < PAB_FAXGROUP_ITEM_SIZE)
        return ItemRead::truncated;
    const uint16_t n = GetU16(p + 36);
    // As with e-mail groups, the limit is tested before the members' length. The largest group
    // accepted, 200 members, takes 38 + 400 = 438 bytes.
    if (n > PAB_FAXGROUP_MEMBERS)
        return ItemRead::over_limit;
    if (avail < PAB_FAXGROUP_ITEM_SIZE + 2 * size_t(n))
        return ItemRead::truncated;
    r = {};
    SetField(&r, f::fax_group::number, GetU16(p));
    Put(&r, f::fax_group::name, p, kFaxGroupName);
    std::vector<uint16_t> members(n);
    for (size_t i = 0; i < n; ++i)
        members[i] = GetU16(p + PAB_FAXGROUP_ITEM_SIZE + 2 * i);
    SetMembers(&r, f::fax_group::members, members);
    used = PAB_FAXGROUP_ITEM_SIZE + 2 * size_t(n);
    return ItemRead::ok;
}

// Subject and body: one text each.
void PabItem<CAbifEMailSubjectData>::Write(const CAbifEMailSubjectData& r, uint8_t* out) {
    // No separate clearing is needed: the text field spans the whole 52-byte item and PutText
    // zeroes it. Up to 50 bytes of text fit.
    PutText(out, kSubject, GetField(&r, f::email_subject::text));
}
ItemRead PabItem<CAbifEMailSubjectData>::Read(const uint8_t* p, size_t avail,
                                              CAbifEMailSubjectData& r, size_t& used) {
    if (avail < PAB_SUBJECT_ITEM_SIZE)
        return ItemRead::truncated;
    r = {};
    Put(&r, f::email_subject::text, p, kSubject);
    used = PAB_SUBJECT_ITEM_SIZE;
    return ItemRead::ok;
}
void PabItem<CAbifEMailBodyData>::Write(const CAbifEMailBodyData& r, uint8_t* out) {
    // The field again covers the whole item, 202 bytes, and holds up to 200 bytes of text.
    PutText(out, kBody, GetField(&r, f::email_body::text));
}
ItemRead PabItem<CAbifEMailBodyData>::Read(const uint8_t* p, size_t avail, CAbifEMailBodyData& r,
                                           size_t& used) {
    if (avail < PAB_BODY_ITEM_SIZE)
        return ItemRead::truncated;
    r = {};
    Put(&r, f::email_body::text, p, kBody);
    used = PAB_BODY_ITEM_SIZE;
    return ItemRead::ok;
}

} // namespace yarnstok::pab
