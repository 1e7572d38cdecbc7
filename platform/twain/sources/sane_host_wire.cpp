/*
 * Turns requests and answers into the bytes that cross the socket, and back. A writer appends to
 * one buffer whose first four bytes stay free until Finish fills in the length, while a reader
 * walks a payload it does not own. A failed read sticks, so a caller can chain several and test
 * the result once. On top of these, SaneWirePutDescriptor flattens an option descriptor with its
 * lists, and SaneWireTakeDescriptor rebuilds it over storage of its own. Both must keep the same
 * field order, since nothing in a message names its fields.
 */
#include "platform/twain/sources/sane_host_wire.h"

#include <cstring>

namespace kv::twain {

void SaneWireWriter::Word(int32_t v) {
    const size_t at = bytes_.size();
    bytes_.resize(at + sizeof v);
    // Copied bytewise because the place need not be aligned: after the four length bytes and a
    // one-byte op, the first word starts at offset 5.
    std::memcpy(bytes_.data() + at, &v, sizeof v);
}

void SaneWireWriter::Bytes(const void* data, size_t n) {
    Word(static_cast<int32_t>(n));
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), p, p + n);
}

void SaneWireWriter::String(const char* s) {
    if (s == nullptr) {
        // No real string has this length, so null stays distinct from "", which goes out as the
        // word 0.
        Word(-1);
        return;
    }
    Bytes(s, std::strlen(s));
}

std::vector<uint8_t>& SaneWireWriter::Finish() {
    // The length leaves out its own four bytes: an op and one word make a buffer of 9 bytes that
    // announces 5.
    const auto n = static_cast<uint32_t>(bytes_.size() - 4);
    std::memcpy(bytes_.data(), &n, sizeof n);
    return bytes_;
}

bool SaneWireReader::Take(size_t n, const uint8_t** out) {
    // Compares n with what is left instead of forming at_ + n, which for a large n would point
    // past the payload.
    if (!ok_ || static_cast<size_t>(end_ - at_) < n) {
        ok_ = false;
        return false;
    }
    *out = at_;
    at_ += n;
    return true;
}

bool SaneWireReader::Word(int32_t* v) {
    const uint8_t* p = nullptr;
    if (!Take(sizeof *v, &p))
        return false;
    std::memcpy(v, p, sizeof *v);
    return true;
}

bool SaneWireReader::Byte(uint8_t* v) {
    const uint8_t* p = nullptr;
    if (!Take(1, &p))
        return false;
    *v = *p;
    return true;
}

bool SaneWireReader::Bytes(const uint8_t** data, size_t* n) {
    int32_t len = 0;
    if (!Word(&len) || len < 0) {
        // Word succeeded here, so a negative length has to mark the reader failed by hand.
        ok_ = false;
        return false;
    }
    *n = static_cast<size_t>(len);
    return Take(*n, data);
}

bool SaneWireReader::String(std::optional<std::string>* s) {
    int32_t len = 0;
    if (!Word(&len))
        return false;
    if (len == -1) {
        s->reset();
        return true;
    }
    const uint8_t* p = nullptr;
    if (len < 0 || !Take(static_cast<size_t>(len), &p)) {
        ok_ = false;
        return false;
    }
    // A string with a NUL inside would read as a shorter one in C.
    if (std::memchr(p, 0, static_cast<size_t>(len)) != nullptr) {
        ok_ = false;
        return false;
    }
    s->emplace(reinterpret_cast<const char*>(p), static_cast<size_t>(len));
    return true;
}

void SaneWirePutDescriptor(SaneWireWriter& w, const SANE_Option_Descriptor& d) {
    w.String(d.name);
    w.String(d.title);
    w.String(d.desc);
    w.Word(d.type);
    w.Word(d.unit);
    w.Word(d.size);
    w.Word(d.cap);
    // A case writes its tag only once its list is known to be usable, then returns. One that
    // breaks out has written nothing yet, so the NONE at the end is the only tag sent.
    switch (d.constraint_type) {
    case SANE_CONSTRAINT_RANGE:
        if (d.constraint.range == nullptr)
            break;
        w.Word(SANE_CONSTRAINT_RANGE);
        w.Word(d.constraint.range->min);
        w.Word(d.constraint.range->max);
        w.Word(d.constraint.range->quant);
        return;
    case SANE_CONSTRAINT_WORD_LIST: {
        const SANE_Word* list = d.constraint.word_list;
        if (list == nullptr || list[0] < 0)
            break;
        w.Word(SANE_CONSTRAINT_WORD_LIST);
        w.Word(list[0]);
        // Element 0 is the count, not a value: {3, 75, 150, 300} sends 3 and then the three
        // values.
        for (SANE_Word i = 1; i <= list[0]; ++i)
            w.Word(list[i]);
        return;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        const SANE_String_Const* list = d.constraint.string_list;
        if (list == nullptr)
            break;
        int32_t n = 0;
        while (list[n] != nullptr)
            ++n;
        w.Word(SANE_CONSTRAINT_STRING_LIST);
        w.Word(n);
        for (int32_t i = 0; i < n; ++i)
            w.String(list[i]);
        return;
    }
    default:
        break;
    }
    // No constraint, or one the backend left without its list.
    w.Word(SANE_CONSTRAINT_NONE);
}

// On false, out may be partly filled and is not to be used.
bool SaneWireTakeDescriptor(SaneWireReader& r, SaneWireDescriptor* out) {
    int32_t type = 0, unit = 0, size = 0, cap = 0, constraint = 0;
    if (!r.String(&out->name) || !r.String(&out->title) || !r.String(&out->desc) ||
        !r.Word(&type) || !r.Word(&unit) || !r.Word(&size) || !r.Word(&cap) || !r.Word(&constraint))
        return false;
    // Checked while still plain integers, so the casts below yield only enumerators SANE defines.
    if (type < SANE_TYPE_BOOL || type > SANE_TYPE_GROUP || unit < SANE_UNIT_NONE ||
        unit > SANE_UNIT_MICROSECOND || size < 0 || static_cast<size_t>(size) > kSaneHostMessageCap)
        return false;
    SANE_Option_Descriptor& d = out->d;
    d = SANE_Option_Descriptor{};
    // These point into out's own strings. A short string may keep its characters inside the string
    // object, so copying the struct would leave them pointing at the source.
    d.name = out->name ? out->name->c_str() : nullptr;
    d.title = out->title ? out->title->c_str() : nullptr;
    d.desc = out->desc ? out->desc->c_str() : nullptr;
    d.type = static_cast<SANE_Value_Type>(type);
    d.unit = static_cast<SANE_Unit>(unit);
    d.size = size;
    d.cap = cap;
    // Stays NONE until a constraint has been read whole, so no failure leaves a pointer to a
    // half-built list.
    d.constraint_type = SANE_CONSTRAINT_NONE;
    switch (constraint) {
    case SANE_CONSTRAINT_NONE:
        return true;
    case SANE_CONSTRAINT_RANGE:
        if (!r.Word(&out->range.min) || !r.Word(&out->range.max) || !r.Word(&out->range.quant))
            return false;
        d.constraint_type = SANE_CONSTRAINT_RANGE;
        d.constraint.range = &out->range;
        return true;
    case SANE_CONSTRAINT_WORD_LIST: {
        int32_t n = 0;
        // Each word takes four bytes of the message: a count it cannot hold
        // is refused before anything is allocated for it.
        if (!r.Word(&n) || n < 0 || static_cast<size_t>(n) > kSaneHostMessageCap / 4)
            return false;
        // Rebuilds SANE's layout with the count in front: n = 3 ends as four words.
        out->words.assign(1, n);
        for (int32_t i = 0; i < n; ++i) {
            int32_t v = 0;
            if (!r.Word(&v))
                return false;
            out->words.push_back(v);
        }
        d.constraint_type = SANE_CONSTRAINT_WORD_LIST;
        // Taken after the last push_back, since growth can move the block.
        d.constraint.word_list = out->words.data();
        return true;
    }
    case SANE_CONSTRAINT_STRING_LIST: {
        int32_t n = 0;
        // The bound for words serves here too, as even an empty string takes four bytes for its
        // length.
        if (!r.Word(&n) || n < 0 || static_cast<size_t>(n) > kSaneHostMessageCap / 4)
            return false;
        out->strings.clear();
        for (int32_t i = 0; i < n; ++i) {
            std::optional<std::string> s;
            // A null entry would end the list early for whoever walks it, so it is refused.
            if (!r.String(&s) || !s)
                return false;
            out->strings.push_back(std::move(*s));
        }
        // Pointers are taken once the strings have stopped moving.
        out->stringList.clear();
        for (const std::string& s : out->strings)
            out->stringList.push_back(s.c_str());
        out->stringList.push_back(nullptr);
        d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
        d.constraint.string_list = out->stringList.data();
        return true;
    }
    default:
        return false;
    }
}

} // namespace kv::twain
