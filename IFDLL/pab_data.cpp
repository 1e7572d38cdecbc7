/*
 * Builds the request packets for the device's address book and parses its answers into CAbifData.
 * A packet is a header with the block count, the lock and the scrambled passcode, followed by
 * blocks of class, kind, parameter, count and, for some, a payload. Callers take a size from the
 * size methods, pass a buffer of at least that size to the matching Make method, and hand the
 * answer to the matching Parse method. The capacities from ParseSpec come first, because the read,
 * delete and answer-size methods work from a PabSpec. Templates over the record type share the
 * checking, writing and reading, with PabItem supplying each item's layout.
 */
#include "IFDLL/pab_data.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "IFDLL/dump_log.h"
#include "IFDLL/pab_items.h"

namespace yarnstok {

using pab::GetU16;
using pab::ItemRead;
using pab::PabItem;
using pab::PutU16;

namespace {

struct BlockDef {
    uint8_t cls;
    uint8_t kind;
    uint16_t parameter;
    uint16_t count;
};

// Fills six bytes: class at 0, kind at 1, parameter at 2 and count at 4. ReadBlockHeader takes
// them apart in the same order.
void PutBlockHeader(uint8_t* p, const BlockDef& b) {
    p[0] = b.cls;
    p[1] = b.kind;
    PutU16(p + 2, b.parameter);
    PutU16(p + 4, b.count);
}

// Header and blocks without payload (every read and password request).
uint32_t MakeBlocks(uint16_t passcode, uint16_t lock, std::initializer_list<BlockDef> blocks,
                    uint8_t* out, size_t size) {
    // With a 10-byte header and 6-byte block headers, the five blocks of MakeReadSpec need 10 + 5
    // * 6 = 40 bytes.
    const size_t need = PAB_HEADER_SIZE + PAB_BLOCK_HEADER_SIZE * blocks.size();
    if (out == nullptr || size < need)
        return ABIF_ERR_FAILED;
    // The whole buffer is cleared, not just the packet, so nothing left over from earlier use
    // stays behind the last block.
    std::memset(out, 0, size);
    if (const uint32_t rc = CPabData::MakePABHeader1(out, uint16_t(blocks.size()), lock, passcode))
        return rc;
    uint8_t* p = out + PAB_HEADER_SIZE;
    for (const BlockDef& b : blocks) {
        PutBlockHeader(p, b);
        p += PAB_BLOCK_HEADER_SIZE;
    }
    return ABIF_OK;
}

// What a write block cannot carry: more records than a 16-bit count, a
// group with more members than its item holds, a number 0 or used twice.
template <class R> uint32_t CheckWritable(const CArray2<R>& list) {
    using Traits = RecordTraits<R>;
    // WriteList narrows the count to 16 bits, so 65536 records would be announced as 0.
    if (list.GetCount() > 0xFFFF)
        return ABIF_ERR_LIMIT;
    if constexpr (Traits::kGroup) {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            if (GetMemberCount(&list.GetAt(i), Traits::kMembers) > Traits::kMembers.capacity)
                return ABIF_ERR_LIMIT;
    }
    if constexpr (Traits::kNumbered) {
        // One flag for each 16-bit value, so a number can index the table without a range check.
        // Capacity plays no part here; CheckBook compares numbers with it.
        std::vector<bool> used(0x10000, false);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const uint16_t n = GetField(&list.GetAt(i), Traits::kNumber);
            // Number faults give ABIF_ERR_FAILED, while a list or group that is too large gives
            // ABIF_ERR_LIMIT. CheckBook relies on this split to choose its result.
            if (n == 0 || used[n])
                return ABIF_ERR_FAILED;
            used[n] = true;
        }
    }
    return ABIF_OK;
}

// A list against a capacity: what CheckBook asks of each list.
template <class R> uint32_t CheckList(const CArray2<R>& list, uint16_t capacity) {
    using Traits = RecordTraits<R>;
    if (list.GetCount() > capacity)
        return ABIF_ERR_LIMIT;
    if constexpr (Traits::kGroup) {
        for (int32_t i = 0; i < list.GetCount(); ++i)
            if (GetMemberCount(&list.GetAt(i), Traits::kMembers) > Traits::kMembers.capacity)
                return ABIF_ERR_LIMIT;
    }
    if constexpr (Traits::kNumbered) {
        // The extra flag gives the highest number a place: capacity 100 needs indexes 0 to 100.
        std::vector<bool> used(size_t(capacity) + 1, false);
        for (int32_t i = 0; i < list.GetCount(); ++i) {
            const uint16_t n = GetField(&list.GetAt(i), Traits::kNumber);
            // The range test has to stand before used[n], since a number above the capacity would
            // index past the table.
            if (n == 0 || n > capacity || used[n])
                return ABIF_ERR_FAILED;
            used[n] = true;
        }
    }
    return ABIF_OK;
}

// Bytes of the block of a list's items, with groups given room for at
// least min_members members each.
template <class R> uint64_t ItemsSize(const CArray2<R>& list, uint64_t min_members = 0) {
    // Summed in 64 bits, so that large lists and groups do not wrap the size the buffer is checked
    // against.
    uint64_t total = 0;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        const R& r = list.GetAt(i);
        if constexpr (RecordTraits<R>::kGroup) {
            const uint64_t n = GetMemberCount(&r, RecordTraits<R>::kMembers);
            // The size of an empty group plus two bytes a member, for the larger of the two
            // counts. A group of 3 members with min_members 5 is counted with 10 bytes of members,
            // not 6.
            total += PabItem<R>::Size(R{}) + 2 * std::max(min_members, n);
        } else {
            total += PabItem<R>::Size(r);
        }
    }
    return total;
}

// The block header and items of a list at p; returns the bytes written.
template <class R> size_t WriteList(const CArray2<R>& list, uint8_t* p) {
    // Nothing here checks the space at p. MakeWrite must have compared the buffer with the
    // computed size and run CheckWritable before this is called.
    PutBlockHeader(p, {PAB_CLASS_DATA, PabItem<R>::kKind, 0, uint16_t(list.GetCount())});
    size_t pos = PAB_BLOCK_HEADER_SIZE;
    for (int32_t i = 0; i < list.GetCount(); ++i) {
        PabItem<R>::Write(list.GetAt(i), p + pos);
        pos += PabItem<R>::Size(list.GetAt(i));
    }
    return pos;
}

// The write packet of one or two lists.
template <class... L>
uint32_t MakeWrite(uint16_t passcode, uint16_t lock, uint64_t need, uint8_t* out, size_t size,
                   const L&... lists) {
    // The first error sticks: once rc is set, the lists after it are not checked. This happens
    // before the buffer is touched, so a rejected list leaves out as it was.
    uint32_t rc = ABIF_OK;
    ((rc = rc ? rc : CheckWritable(lists)), ...);
    if (rc)
        return rc;
    if (out == nullptr || size < need)
        return ABIF_ERR_FAILED;
    std::memset(out, 0, size);
    if (const uint32_t h = CPabData::MakePABHeader1(out, uint16_t(sizeof...(L)), lock, passcode))
        return h;
    // The comma fold runs from left to right, so the blocks follow the argument order and each
    // starts where the one before it ended.
    size_t pos = PAB_HEADER_SIZE;
    ((pos += WriteList(lists, out + pos)), ...);
    return ABIF_OK;
}

// The numbers a list leaves unused: capacity 100 with 97 records gives 3. A list at or over
// capacity gives 0 instead of wrapping below zero.
template <class R> uint16_t FreeCount(const CArray2<R>& list, uint16_t capacity) {
    return list.GetCount() < capacity ? uint16_t(capacity - list.GetCount()) : 0;
}

// Writes a delete block naming the numbers the list does not use, so what goes on the wire is the
// complement of the book. An empty list therefore yields a block with as many numbers as the
// capacity.
template <class R> size_t WriteDeleteList(const CArray2<R>& list, uint16_t capacity, uint8_t* p) {
    const uint16_t count = FreeCount(list, capacity);
    const std::vector<uint16_t> numbers = list.FindFreeNumbers(count, capacity);
    PutBlockHeader(p, {PAB_CLASS_DELETE, PabItem<R>::kKind, 0, count});
    // Bounded by both counts, so the numbers stay inside the payload announced in the block
    // header.
    for (size_t i = 0; i < numbers.size() && i < count; ++i)
        PutU16(p + PAB_BLOCK_HEADER_SIZE + 2 * i, numbers[i]);
    return PAB_BLOCK_HEADER_SIZE + 2 * size_t(count);
}

// Has to agree with what WriteDeleteList returns, because the delete methods check the buffer
// against this sum and nothing checks it later.
template <class R> uint64_t DeleteListSize(const CArray2<R>& list, uint16_t capacity) {
    return PAB_BLOCK_HEADER_SIZE + 2 * uint64_t(FreeCount(list, capacity));
}

// Reading answers and backup packets: a cursor that never passes the end.
struct Reader {
    const uint8_t* data;
    size_t length;
    size_t pos = 0;
    uint32_t short_error; // what running past the end means here

    // Relies on pos never exceeding length; the subtraction is unsigned and would otherwise wrap
    // to a huge remainder. Callers compare the remainder with what they need before they advance.
    size_t left() const { return length - pos; }
};

// Takes just the block count and steps over the lock and passcode bytes, which the parsers do not
// look at.
bool ReadHeader(Reader& r, uint16_t& blocks) {
    if (r.data == nullptr || r.length < PAB_HEADER_SIZE)
        return false;
    blocks = GetU16(r.data);
    r.pos = PAB_HEADER_SIZE;
    return true;
}

// On false the cursor has not moved and b is unchanged.
bool ReadBlockHeader(Reader& r, BlockDef& b) {
    if (r.left() < PAB_BLOCK_HEADER_SIZE)
        return false;
    const uint8_t* p = r.data + r.pos;
    b = {p[0], p[1], GetU16(p + 2), GetU16(p + 4)};
    r.pos += PAB_BLOCK_HEADER_SIZE;
    return true;
}

// Adds each record to the list as soon as it is read, so after an error the list still holds the
// items before the bad one. A caller that needs all or nothing must drop them itself.
template <class R> uint32_t ReadItems(Reader& r, uint32_t count, CArray2<R>& list) {
    for (uint32_t i = 0; i < count; ++i) {
        R record;
        size_t used = 0;
        switch (PabItem<R>::Read(r.data + r.pos, r.left(), record, used)) {
        case ItemRead::truncated:
            // The same shortage is a device fault in an answer and a format fault in a backup
            // packet, so the reader carries the code.
            return r.short_error;
        case ItemRead::over_limit:
            return ABIF_ERR_DEVICE_DATA;
        case ItemRead::ok:
            break;
        }
        if (const uint32_t rc = list.Add(1, &record))
            return rc;
        r.pos += used;
    }
    return ABIF_OK;
}

// A device answer whose blocks are data blocks of the given kinds, in order,
// each with as many items as its count says.
template <class... R>
uint32_t ParseDataAnswer(const uint8_t* answer, size_t length, CArray2<R>&... lists) {
    Reader r{answer, length, 0, ABIF_ERR_DEVICE_DATA};
    uint16_t blocks = 0;
    // The block count must equal the number of lists passed, so an answer with one block too many
    // is refused as well.
    if (!ReadHeader(r, blocks) || blocks != sizeof...(R))
        return ABIF_ERR_DEVICE_DATA;
    uint32_t rc = ABIF_OK;
    auto one = [&](auto& list) {
        using Rec = typename std::remove_reference_t<decltype(list)>::Record;
        // After the first error the remaining calls of the fold do nothing, and that error is the
        // one returned.
        if (rc)
            return;
        BlockDef b;
        if (!ReadBlockHeader(r, b) || b.cls != PAB_CLASS_DATA || b.kind != PabItem<Rec>::kKind) {
            rc = ABIF_ERR_DEVICE_DATA;
            return;
        }
        rc = ReadItems(r, b.count, list);
    };
    (one(lists), ...);
    return rc;
}

// A subject or body answer: one text, whatever its count says.
template <class R> uint32_t ParseOneText(const uint8_t* answer, size_t length, CArray2<R>& list) {
    Reader r{answer, length, 0, ABIF_ERR_DEVICE_DATA};
    uint16_t blocks = 0;
    BlockDef b;
    if (!ReadHeader(r, blocks) || blocks != 1 || !ReadBlockHeader(r, b) ||
        b.cls != PAB_CLASS_DATA || b.kind != PabItem<R>::kKind)
        return ABIF_ERR_DEVICE_DATA;
    return ReadItems(r, 1, list);
}

// The password block of a password answer: block count 1, block (1, 7).
bool ReadPasswordBlock(Reader& r) {
    // On success the cursor stands on the payload, where ParseCheckPasswordLock goes on reading.
    uint16_t blocks = 0;
    BlockDef b;
    return ReadHeader(r, blocks) && blocks == 1 && ReadBlockHeader(r, b) &&
           b.cls == PAB_CLASS_DATA && b.kind == PAB_KIND_PASSWORD;
}

} // namespace

// Lays out the block count at 0, zero at 2, the lock at 4 and four scrambled passcode bytes at 6.
// It checks neither the pointer nor the size, so callers do that first. On failure the first six
// bytes are already written and the packet must not be sent.
uint32_t CPabData::MakePABHeader1(uint8_t* out, uint16_t block_count, uint16_t lock,
                                  uint16_t passcode) {
    PutU16(out, block_count);
    PutU16(out + 2, 0);
    PutU16(out + 4, lock);
    // The passcode becomes a 32-bit big-endian word before scrambling: 0x1234 gives 0, 0, 0x12,
    // 0x34.
    const uint8_t word[4] = {0, 0, uint8_t(passcode >> 8), uint8_t(passcode)};
    uint8_t scrambled[4] = {};
    int written = 0;
    const int rc = XSPEncrypt(word, 4, scrambled, &written, 4);
    // A result shorter than four bytes also counts as failure, since the header field has to be
    // filled completely.
    if (rc != 0 || written < 4) {
        DumpLog().Error(CDumpLog::kDevice, "    CPabData::MakePABHeader1: XSPEncrypt error (%d)\n",
                        rc);
        return ABIF_ERR_FAILED;
    }
    std::memcpy(out + 6, scrambled, 4);
    return ABIF_OK;
}

uint32_t CPabData::MakeCheckPassword(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size) {
    return MakeBlocks(passcode, lock, {{PAB_CLASS_DATA, PAB_KIND_PASSWORD, 0, 0}}, out, size);
}

// Asks with passcode 0 and no lock, as it is the lock state that is wanted. ParseCheckPasswordLock
// takes that state from the payload of the answer.
uint32_t CPabData::MakeCheckPasswordLock(uint8_t* out, size_t size) {
    return MakeBlocks(0, PAB_LOCK_NONE, {{PAB_CLASS_DATA, PAB_KIND_PASSWORD, 0, 0}}, out, size);
}

// The block order matters: ParseSpec expects block k of the answer to have kind k.
uint32_t CPabData::MakeReadSpec(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size) {
    return MakeBlocks(passcode, lock,
                      {{PAB_CLASS_SPEC, PAB_KIND_EMAIL, 0, 0},
                       {PAB_CLASS_SPEC, PAB_KIND_EMAILGROUP, 0, 0},
                       {PAB_CLASS_SPEC, PAB_KIND_SERVER, 0, 0},
                       {PAB_CLASS_SPEC, PAB_KIND_FAX, 0, 0},
                       {PAB_CLASS_SPEC, PAB_KIND_FAXGROUP, 0, 0}},
                      out, size);
}

// Asks for as many entries and groups as the device has room for, not as many as are stored, so
// spec must come from ParseSpec. Entries go before groups, the order ParseEMail demands.
uint32_t CPabData::MakeReadEMail(uint16_t passcode, uint16_t lock, const PabSpec& spec,
                                 uint8_t* out, size_t size) {
    return MakeBlocks(passcode, lock,
                      {{PAB_CLASS_DATA, PAB_KIND_EMAIL, 1, spec.email},
                       {PAB_CLASS_DATA, PAB_KIND_EMAILGROUP, 1, spec.email_group}},
                      out, size);
}

uint32_t CPabData::MakeReadFax(uint16_t passcode, uint16_t lock, const PabSpec& spec, uint8_t* out,
                               size_t size) {
    return MakeBlocks(passcode, lock,
                      {{PAB_CLASS_DATA, PAB_KIND_FAX, 1, spec.fax},
                       {PAB_CLASS_DATA, PAB_KIND_FAXGROUP, 1, spec.fax_group}},
                      out, size);
}

uint32_t CPabData::MakeReadServerAddress(uint16_t passcode, uint16_t lock, const PabSpec& spec,
                                         uint8_t* out, size_t size) {
    return MakeBlocks(passcode, lock, {{PAB_CLASS_DATA, PAB_KIND_SERVER, 1, spec.server}}, out,
                      size);
}

// Needs no PabSpec: the count is fixed at 1, and ParseEMailSubject reads one text from the answer.
uint32_t CPabData::MakeReadEMailSubject(uint16_t passcode, uint16_t lock, uint8_t* out,
                                        size_t size) {
    return MakeBlocks(passcode, lock, {{PAB_CLASS_DATA, PAB_KIND_SUBJECT, 0, 1}}, out, size);
}

uint32_t CPabData::MakeReadEMailBody(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size) {
    return MakeBlocks(passcode, lock, {{PAB_CLASS_DATA, PAB_KIND_BODY, 0, 1}}, out, size);
}

// Each group is given room for at least as many members as there are entries. With 10 entries, a
// group of 3 members counts 20 bytes for members. MakeWriteEMail refuses a buffer below this size
// even where the items take less, and the unused tail stays zero.
uint64_t CPabData::WriteEMailSize(const CAbifData& d) {
    const auto& entries = d.List<CAbifEMailData>();
    return PAB_HEADER_SIZE + 2 * PAB_BLOCK_HEADER_SIZE + ItemsSize(entries) +
           ItemsSize(d.List<CAbifEMailGroupData>(), uint64_t(entries.GetCount()));
}

// Sized as for e-mail, with the number of fax entries as the least room for members in each fax
// group.
uint64_t CPabData::WriteFaxSize(const CAbifData& d) {
    const auto& entries = d.List<CAbifFaxData>();
    return PAB_HEADER_SIZE + 2 * PAB_BLOCK_HEADER_SIZE + ItemsSize(entries) +
           ItemsSize(d.List<CAbifFaxGroupData>(), uint64_t(entries.GetCount()));
}

uint64_t CPabData::WriteServerAddressSize(const CAbifData& d) {
    return PAB_HEADER_SIZE + PAB_BLOCK_HEADER_SIZE + ItemsSize(d.List<CAbifServerAddressData>());
}

uint64_t CPabData::WriteEMailSubjectSize(const CAbifData& d) {
    return PAB_HEADER_SIZE + PAB_BLOCK_HEADER_SIZE + ItemsSize(d.List<CAbifEMailSubjectData>());
}

uint64_t CPabData::WriteEMailBodySize(const CAbifData& d) {
    return PAB_HEADER_SIZE + PAB_BLOCK_HEADER_SIZE + ItemsSize(d.List<CAbifEMailBodyData>());
}

// The lists must be the same two that WriteEMailSize measured, since that size is the one bound on
// what gets written.
uint32_t CPabData::MakeWriteEMail(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                  uint8_t* out, size_t size) {
    return MakeWrite(passcode, lock, WriteEMailSize(d), out, size, d.List<CAbifEMailData>(),
                     d.List<CAbifEMailGroupData>());
}

uint32_t CPabData::MakeWriteFax(uint16_t passcode, uint16_t lock, const CAbifData& d, uint8_t* out,
                                size_t size) {
    return MakeWrite(passcode, lock, WriteFaxSize(d), out, size, d.List<CAbifFaxData>(),
                     d.List<CAbifFaxGroupData>());
}

uint32_t CPabData::MakeWriteServerAddress(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                          uint8_t* out, size_t size) {
    return MakeWrite(passcode, lock, WriteServerAddressSize(d), out, size,
                     d.List<CAbifServerAddressData>());
}

uint32_t CPabData::MakeWriteEMailSubject(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                         uint8_t* out, size_t size) {
    return MakeWrite(passcode, lock, WriteEMailSubjectSize(d), out, size,
                     d.List<CAbifEMailSubjectData>());
}

uint32_t CPabData::MakeWriteEMailBody(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                      uint8_t* out, size_t size) {
    return MakeWrite(passcode, lock, WriteEMailBodySize(d), out, size,
                     d.List<CAbifEMailBodyData>());
}

// With 97 of 100 entries and 10 of 10 groups in use, this is 10 + (6 + 2 * 3) + (6 + 0) = 28
// bytes. A full list still costs its block header.
uint64_t CPabData::DeleteEMailSize(const CAbifData& d, const PabSpec& spec) {
    return PAB_HEADER_SIZE + DeleteListSize(d.List<CAbifEMailData>(), spec.email) +
           DeleteListSize(d.List<CAbifEMailGroupData>(), spec.email_group);
}

uint64_t CPabData::DeleteFaxSize(const CAbifData& d, const PabSpec& spec) {
    return PAB_HEADER_SIZE + DeleteListSize(d.List<CAbifFaxData>(), spec.fax) +
           DeleteListSize(d.List<CAbifFaxGroupData>(), spec.fax_group);
}

uint64_t CPabData::DeleteServerAddressSize(const CAbifData& d, const PabSpec& spec) {
    return PAB_HEADER_SIZE + DeleteListSize(d.List<CAbifServerAddressData>(), spec.server);
}

uint32_t CPabData::MakeDeleteEMail(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                   const PabSpec& spec, uint8_t* out, size_t size) {
    // Has to pass before the free numbers are worked out. A list over capacity would yield a free
    // count of 0, and a repeated number would make the free count disagree with the numbers really
    // in use.
    if (const uint32_t rc = CheckBook(d, spec, ABIF_KIND_EMAIL))
        return rc;
    if (out == nullptr || size < DeleteEMailSize(d, spec))
        return ABIF_ERR_FAILED;
    std::memset(out, 0, size);
    if (const uint32_t rc = MakePABHeader1(out, 2, lock, passcode))
        return rc;
    size_t pos = PAB_HEADER_SIZE;
    pos += WriteDeleteList(d.List<CAbifEMailData>(), spec.email, out + pos);
    // The last block, so its length is not needed.
    WriteDeleteList(d.List<CAbifEMailGroupData>(), spec.email_group, out + pos);
    return ABIF_OK;
}

// Runs in the same order as MakeDeleteEMail: check the book, check the buffer, clear it, then
// write header and blocks. A book that fails the check leaves the buffer untouched.
uint32_t CPabData::MakeDeleteFax(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                 const PabSpec& spec, uint8_t* out, size_t size) {
    if (const uint32_t rc = CheckBook(d, spec, ABIF_KIND_FAX))
        return rc;
    if (out == nullptr || size < DeleteFaxSize(d, spec))
        return ABIF_ERR_FAILED;
    std::memset(out, 0, size);
    if (const uint32_t rc = MakePABHeader1(out, 2, lock, passcode))
        return rc;
    size_t pos = PAB_HEADER_SIZE;
    pos += WriteDeleteList(d.List<CAbifFaxData>(), spec.fax, out + pos);
    WriteDeleteList(d.List<CAbifFaxGroupData>(), spec.fax_group, out + pos);
    return ABIF_OK;
}

// There is no group list for servers, so the header announces one block and the list starts right
// behind it.
uint32_t CPabData::MakeDeleteServerAddress(uint16_t passcode, uint16_t lock, const CAbifData& d,
                                           const PabSpec& spec, uint8_t* out, size_t size) {
    if (const uint32_t rc = CheckBook(d, spec, ABIF_KIND_SERVER))
        return rc;
    if (out == nullptr || size < DeleteServerAddressSize(d, spec))
        return ABIF_ERR_FAILED;
    std::memset(out, 0, size);
    if (const uint32_t rc = MakePABHeader1(out, 1, lock, passcode))
        return rc;
    WriteDeleteList(d.List<CAbifServerAddressData>(), spec.server, out + PAB_HEADER_SIZE);
    return ABIF_OK;
}

// The largest answer to MakeReadEMail: 22 bytes for the header and two block headers, 102 an
// entry, and 38 a group plus 2 for each possible member. With 100 entries and 10 groups that is 22
// + 10200 + 2380 = 12602. The sum is 64-bit because two 16-bit capacities multiplied can pass 32
// bits.
uint64_t CPabData::EMailAnswerSize(const PabSpec& s) {
    return 22 + 102 * uint64_t(s.email) + (38 + 2 * uint64_t(s.email)) * s.email_group;
}

// As for e-mail but with 88 bytes an entry: 100 entries and 10 groups give 22 + 8800 + 2380 =
// 11202.
uint64_t CPabData::FaxAnswerSize(const PabSpec& s) {
    return 22 + 88 * uint64_t(s.fax) + (38 + 2 * uint64_t(s.fax)) * s.fax_group;
}

// One block makes the fixed part 10 + 6 = 16 bytes; 10 servers give 3716.
uint64_t CPabData::ServerAddressAnswerSize(const PabSpec& s) {
    return 16 + 370 * uint64_t(s.server);
}

// Checks the lists selected by the bits of kinds against the device's capacities; lists whose bit
// is not set are not looked at. The result is ABIF_OK if each selected list passes.
uint32_t CPabData::CheckBook(const CAbifData& d, const PabSpec& spec, uint32_t kinds) {
    // The limits first: a list that cannot travel at all is the clearer message.
    uint32_t limit = ABIF_OK, failed = ABIF_OK;
    // Keeps the two sorts of error apart until all selected lists are seen. A repeated e-mail
    // number followed by too many fax entries thus returns ABIF_ERR_LIMIT, though the other fault
    // was found first.
    auto check = [&](uint32_t rc) {
        if (rc == ABIF_ERR_LIMIT && !limit)
            limit = rc;
        else if (rc && !failed)
            failed = rc;
    };
    if (kinds & ABIF_KIND_EMAIL) {
        check(CheckList(d.List<CAbifEMailData>(), spec.email));
        check(CheckList(d.List<CAbifEMailGroupData>(), spec.email_group));
    }
    if (kinds & ABIF_KIND_FAX) {
        check(CheckList(d.List<CAbifFaxData>(), spec.fax));
        check(CheckList(d.List<CAbifFaxGroupData>(), spec.fax_group));
    }
    if (kinds & ABIF_KIND_SERVER)
        check(CheckList(d.List<CAbifServerAddressData>(), spec.server));
    // With a spec from ParseSpec the capacity is 1 here and for the body, so a second text is over
    // the limit.
    if (kinds & ABIF_KIND_EMAIL_SUBJECT)
        check(CheckList(d.List<CAbifEMailSubjectData>(), spec.subject));
    if (kinds & ABIF_KIND_EMAIL_BODY)
        check(CheckList(d.List<CAbifEMailBodyData>(), spec.body));
    return limit ? limit : failed;
}

// Checks just the shape of the answer; the payload is neither required nor read.
uint32_t CPabData::ParseCheckPassword(const uint8_t* answer, size_t length) {
    Reader r{answer, length, 0, ABIF_ERR_DEVICE_DATA};
    return ReadPasswordBlock(r) ? ABIF_OK : ABIF_ERR_DEVICE_DATA;
}

uint32_t CPabData::ParseCheckPasswordLock(const uint8_t* answer, size_t length, bool panel_lock,
                                          uint16_t& lock) {
    Reader r{answer, length, 0, ABIF_ERR_DEVICE_DATA};
    // Both payload bytes must be present, whichever one is wanted. On failure lock keeps its old
    // value.
    if (!ReadPasswordBlock(r) || r.left() < PAB_PASSWORD_PAYLOAD_SIZE)
        return ABIF_ERR_DEVICE_DATA;
    const uint8_t* p = answer + r.pos;
    // Byte 0 holds the panel lock and byte 1 the scan/fax lock, and the caller picks which to ask
    // for. A payload starting 0, 1 gives PAB_LOCK_NONE for the panel and PAB_LOCK_SCANFAX
    // otherwise.
    if (panel_lock)
        lock = p[0] ? PAB_LOCK_PANEL : PAB_LOCK_NONE;
    else
        lock = p[1] ? PAB_LOCK_SCANFAX : PAB_LOCK_NONE;
    return ABIF_OK;
}

uint32_t CPabData::ParseSpec(const uint8_t* answer, size_t length, PabSpec& spec) {
    Reader r{answer, length, 0, ABIF_ERR_DEVICE_DATA};
    uint16_t blocks = 0;
    // The length is tested once here because the loop reads at fixed offsets and does not use the
    // reader's cursor.
    if (!ReadHeader(r, blocks) || blocks != 5 || length < PAB_SPEC_ANSWER_SIZE)
        return ABIF_ERR_DEVICE_DATA;
    uint16_t capacity[5];
    for (uint8_t k = 0; k < 5; ++k) {
        // Each block is a 6-byte header and a 4-byte payload, of which the first two bytes are the
        // capacity. Block 3 starts at 10 + 30 = 40 and its capacity is at 46.
        const uint8_t* p = answer + PAB_HEADER_SIZE + 10 * k;
        if (p[0] != PAB_CLASS_SPEC || p[1] != k)
            return ABIF_ERR_DEVICE_DATA;
        capacity[k] = GetU16(p + PAB_BLOCK_HEADER_SIZE);
    }
    // Assigned after all five blocks have passed, so a bad answer leaves spec unchanged. The
    // values are positional and must follow the field order of PabSpec. The final two, for subject
    // and body, are not in the answer and are fixed at 1.
    spec = PabSpec{capacity[PAB_KIND_EMAIL],
                   capacity[PAB_KIND_EMAILGROUP],
                   capacity[PAB_KIND_SERVER],
                   capacity[PAB_KIND_FAX],
                   capacity[PAB_KIND_FAXGROUP],
                   1,
                   1};
    return ABIF_OK;
}

// Adds to the lists already in d without clearing them. If the group block is bad, the entries
// read before it stay in d.
uint32_t CPabData::ParseEMail(const uint8_t* answer, size_t length, CAbifData& d) {
    return ParseDataAnswer(answer, length, d.List<CAbifEMailData>(), d.List<CAbifEMailGroupData>());
}

uint32_t CPabData::ParseFax(const uint8_t* answer, size_t length, CAbifData& d) {
    return ParseDataAnswer(answer, length, d.List<CAbifFaxData>(), d.List<CAbifFaxGroupData>());
}

uint32_t CPabData::ParseServerAddress(const uint8_t* answer, size_t length, CAbifData& d) {
    return ParseDataAnswer(answer, length, d.List<CAbifServerAddressData>());
}

uint32_t CPabData::ParseEMailSubject(const uint8_t* answer, size_t length, CAbifData& d) {
    return ParseOneText(answer, length, d.List<CAbifEMailSubjectData>());
}

uint32_t CPabData::ParseEMailBody(const uint8_t* answer, size_t length, CAbifData& d) {
    return ParseOneText(answer, length, d.List<CAbifEMailBodyData>());
}

// Reads a packet whose blocks may come in any order and number, unlike the answer parsers, which
// demand a fixed sequence. Blocks of the same kind add to the same list. Records read before an
// error stay in d.
uint32_t CPabData::ParseBlocks(const uint8_t* packet, size_t length, CAbifData& d) {
    Reader r{packet, length, 0, ABIF_ERR_FILE_FORMAT};
    uint16_t blocks = 0;
    if (!ReadHeader(r, blocks))
        return ABIF_ERR_FILE_FORMAT;
    for (uint16_t i = 0; i < blocks; ++i) {
        BlockDef b;
        if (!ReadBlockHeader(r, b))
            return ABIF_ERR_FILE_FORMAT;
        uint32_t rc = ABIF_OK;
        // The payload bytes of a block that carries no records for d. Blocks read by ReadItems
        // have moved the cursor already and leave this at 0.
        size_t skip = 0;
        if (b.cls == PAB_CLASS_DATA) {
            switch (b.kind) {
            case PAB_KIND_EMAIL:
                rc = ReadItems(r, b.count, d.List<CAbifEMailData>());
                break;
            case PAB_KIND_EMAILGROUP:
                rc = ReadItems(r, b.count, d.List<CAbifEMailGroupData>());
                break;
            case PAB_KIND_SERVER:
                rc = ReadItems(r, b.count, d.List<CAbifServerAddressData>());
                break;
            case PAB_KIND_FAX:
                rc = ReadItems(r, b.count, d.List<CAbifFaxData>());
                break;
            case PAB_KIND_FAXGROUP:
                rc = ReadItems(r, b.count, d.List<CAbifFaxGroupData>());
                break;
            case PAB_KIND_SUBJECT:
                rc = ReadItems(r, b.count, d.List<CAbifEMailSubjectData>());
                break;
            case PAB_KIND_BODY:
                rc = ReadItems(r, b.count, d.List<CAbifEMailBodyData>());
                break;
            case PAB_KIND_PASSWORD:
                skip = PAB_PASSWORD_PAYLOAD_SIZE;
                break;
            default:
                // The payload length of an unknown kind cannot be told, so the next block could
                // not be found.
                return ABIF_ERR_FAILED;
            }
        } else if (b.cls == PAB_CLASS_SPEC) {
            skip = PAB_SPEC_PAYLOAD_SIZE;
        } else if (b.cls == PAB_CLASS_DELETE) {
            // Delete blocks are accepted for the kinds up to PAB_KIND_FAXGROUP; subject, body and
            // password blocks of this class are refused.
            if (b.kind > PAB_KIND_FAXGROUP)
                return ABIF_ERR_FAILED;
            // Two bytes a number, as WriteDeleteList lays them out: a count of 3 skips 6 bytes.
            // The numbers themselves are not applied to d.
            skip = 2 * size_t(b.count);
        }
        if (rc)
            return rc;
        // Tested before the cursor moves, so a cut-off payload is reported and pos stays within
        // the packet.
        if (r.left() < skip)
            return ABIF_ERR_FILE_FORMAT;
        r.pos += skip;
    }
    return ABIF_OK;
}

} // namespace yarnstok
