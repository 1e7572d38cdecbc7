/*
 * Turns the book's JSON items into the device's block bytes and back, driven by one table of field
 * layouts. Encoder and decoder walk the same field list, so a change to the table reaches both,
 * and the seed check takes its text and member limits from it too. The encoder refuses nothing: it
 * writes zeros for missing values and cuts long texts. The decoder and the seed check stop at the
 * first broken rule and give its reason. No state is kept between calls.
 */
#include "platform/device/device_forms.h"

#include <cstring>

#include "base/utf16.h"

namespace kv::device {

namespace {

using T = FieldType;

// Indexed by kind, so the rows must stay in the order of the Kind numbers. Each size is the end of
// the last fixed field: for the server, 336 + 34 = 370. The two groups differ in layout: the
// e-mail group has its member count before the name, the fax group behind it.
const ItemForm kForms[] = {
    {kEMail,
     102,
     {{"number", T::number, 0, 2, 0},
      {"name", T::text, 2, 34, 33},
      {"address", T::text, 36, 66, 65}},
     0},
    {kEMailGroup,
     38,
     {{"number", T::number, 0, 2, 0}, {"members", T::count, 2, 2, 0}, {"name", T::text, 4, 34, 33}},
     10},
    {kServer,
     370,
     {{"number", T::number, 0, 2, 0},
      {"type", T::byte, 2, 1, 0},
      {"", T::reserved, 3, 1, 0},
      {"name", T::text, 4, 34, 33},
      {"server", T::text, 38, 66, 65},
      {"port", T::number, 104, 2, 0},
      {"login", T::text, 106, 98, 98},
      {"password", T::text, 204, 34, 33},
      {"path", T::text, 238, 98, 97},
      {"share", T::text, 336, 34, 33}},
     0},
    {kFax,
     88,
     {{"number", T::number, 0, 2, 0}, {"name", T::text, 2, 34, 33}, {"fax", T::text, 36, 52, 51}},
     0},
    {kFaxGroup,
     38,
     {{"number", T::number, 0, 2, 0},
      {"name", T::text, 2, 34, 33},
      {"members", T::count, 36, 2, 0}},
     200},
    {kSubject, 52, {{"text", T::text, 0, 52, 51}}, 0},
    {kBody, 202, {{"text", T::text, 0, 202, 201}}, 0},
};

std::string text_of(const Json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Negative numbers, fractions and values stored from a signed int are not unsigned to the JSON
// library and read as 0 here.
unsigned number_of(const Json& item, const char* key) {
    const auto it = item.find(key);
    return it != item.end() && it->is_number_unsigned() ? it->get<unsigned>() : 0;
}

} // namespace

const char* ListName(uint8_t kind) {
    static const char* const names[] = {"email",     "email_group", "server", "fax",
                                        "fax_group", "subject",     "body",   "password"};
    return kind < 8 ? names[kind] : "unknown";
}

// Kinds from 7 up, the password among them, get the e-mail form, so a caller must sort those out
// before asking.
const ItemForm& FormOf(uint8_t kind) {
    return kForms[kind < 7 ? kind : 0];
}

bool ValidUtf8(const uint8_t* p, size_t n) {
    return kv::utf8_valid(std::string_view(reinterpret_cast<const char*>(p), n));
}

// The strict comparison leaves room for the terminating zero: with most 33, 32 bytes fit and 33 do
// not. An embedded zero is refused because the decoder would end the text there.
bool TextFits(const std::string& text, size_t most) {
    return text.size() < most && text.find('\0') == std::string::npos &&
           ValidUtf8(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

std::vector<uint8_t> EncodeItem(const ItemForm& form, const Json& item) {
    std::vector<unsigned> members;
    if (form.max_members) {
        const auto it = item.find("members");
        // An entry that is not an unsigned number becomes 0 instead of being dropped, so the count
        // and the later positions stay as in the list.
        if (it != item.end() && it->is_array())
            for (const Json& m : *it)
                members.push_back(m.is_number_unsigned() ? m.get<unsigned>() : 0);
    }
    // The zero fill supplies the terminating zeros, the padding and the reserved byte, none of
    // which is written below. An e-mail group of two members takes 38 + 2 * 2 = 42 bytes, with the
    // members at 38 and 40.
    std::vector<uint8_t> out(form.size + 2 * members.size(), 0);
    for (const Field& f : form.fields) {
        uint8_t* p = out.data() + f.offset;
        switch (f.type) {
        case T::number:
            put16(p, uint16_t(number_of(item, f.name)));
            break;
        case T::byte:
            *p = uint8_t(number_of(item, f.name));
            break;
        case T::reserved:
            break;
        case T::count:
            // The count comes from the list itself; max_members is not enforced here.
            put16(p, uint16_t(members.size()));
            break;
        case T::text: {
            const std::string t = text_of(item, f.name);
            std::memcpy(p, t.data(), std::min(t.size(), f.most - 1));
            break;
        }
        }
    }
    for (size_t i = 0; i < members.size(); ++i)
        put16(out.data() + form.size + 2 * i, uint16_t(members[i]));
    return out;
}

bool DecodeItem(const ItemForm& form, const uint8_t* p, size_t avail, Json& item, size_t* used,
                std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why)
            *why = std::string(ListName(form.kind)) + " item: " + w;
        return false;
    };
    // Covers all fixed fields at once, so the loop below needs no bounds checks of its own.
    if (avail < form.size)
        return fail("runs past the packet's end");
    // From here on a failure leaves item partly filled; *used is set only on success.
    item = Json::object();
    size_t members = 0;
    for (const Field& f : form.fields) {
        const uint8_t* q = p + f.offset;
        switch (f.type) {
        case T::number:
            item[f.name] = be16(q);
            break;
        case T::byte:
            item[f.name] = *q;
            break;
        case T::reserved:
            if (*q != 0)
                return fail("reserved byte set");
            break;
        case T::count:
            members = be16(q);
            break;
        case T::text: {
            // Searches most bytes, not width: in a field of width 34 and most 33, a first zero in
            // the last byte comes too late.
            const void* z = std::memchr(q, 0, f.most);
            if (!z)
                return fail(std::string(f.name) + " has no terminating zero within its limit");
            const size_t n = size_t(static_cast<const uint8_t*>(z) - q);
            // Runs to the full width, so the spare byte beyond most must be zero as well.
            for (size_t i = n; i < f.width; ++i)
                if (q[i] != 0)
                    return fail(std::string(f.name) + " has bytes after its zero");
            if (!ValidUtf8(q, n))
                return fail(std::string(f.name) + " is not UTF-8");
            item[f.name] = std::string(reinterpret_cast<const char*>(q), n);
            break;
        }
        }
    }
    if (form.max_members) {
        if (members > form.max_members)
            return fail("more members than a group holds");
        // The count is known only now, so the tail gets its own check: three members of an e-mail
        // group need 44 bytes.
        if (avail < form.size + 2 * members)
            return fail("members run past the packet's end");
        Json list = Json::array();
        for (size_t i = 0; i < members; ++i)
            list.push_back(be16(p + form.size + 2 * i));
        item["members"] = list;
    }
    *used = form.size + 2 * members;
    return true;
}

// Suits the numbered lists only: subject and body have no number field and fail the last check.
bool CheckSeedItem(const ItemForm& form, const Json& item, uint16_t capacity, std::string* why) {
    auto fail = [&](const std::string& w) {
        if (why)
            *why = std::string(ListName(form.kind)) + " entry " + item.dump() + ": " + w;
        return false;
    };
    if (!item.is_object())
        return fail("not an object");
    for (const Field& f : form.fields) {
        const auto it = item.find(f.name);
        switch (f.type) {
        case T::number:
            if (it == item.end() || !it->is_number_unsigned() || it->get<unsigned>() > 0xFFFF)
                return fail(std::string(f.name) + " must be a number from 0 to 65535");
            break;
        case T::byte:
            // Bytes and texts may be absent, since EncodeItem then leaves zeros; a number or a
            // member list must be present, though the list may be empty.
            if (it != item.end() && (!it->is_number_unsigned() || it->get<unsigned>() > 255))
                return fail(std::string(f.name) + " must be a number from 0 to 255");
            break;
        case T::text:
            if (it != item.end() && (!it->is_string() || !TextFits(*it, f.most)))
                return fail(std::string(f.name) + " must be UTF-8 of at most " +
                            std::to_string(f.most - 1) + " bytes");
            break;
        case T::count:
            if (it == item.end() || !it->is_array() || it->size() > form.max_members)
                return fail("members must be a list of at most " +
                            std::to_string(form.max_members));
            for (const Json& m : *it)
                if (!m.is_number_unsigned() || m.get<unsigned>() > 0xFFFF)
                    return fail("members must be numbers");
            break;
        case T::reserved:
            break;
        }
    }
    // Numbers count from 1, so with capacity 10 both 0 and 11 are refused, and capacity 0 admits
    // no entry.
    const unsigned n = number_of(item, "number");
    if (n < 1 || n > capacity)
        return fail("number must lie from 1 to the capacity " + std::to_string(capacity));
    return true;
}

} // namespace kv::device
