/*
 * Emulates a device behind numbered command codes, with all of its state in one Json value that
 * the caller passes in. Command runs initialize, dispose, lock and unlock itself and hands packets
 * to Packet6. A packet is checked as a command block, turned into a Packet by Interpret, compared
 * with the device's lock and passcode, and then either applied to the book by Perform or answered
 * by Answer. Faults listed in the state can delay a call, replace its result or status, or spoil
 * the answer through Malform. A connection must initialize to get its token, then lock to become
 * the holder, before its packets are accepted.
 */
#include "platform/device/device_emulator.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <random>

#include "kv_device_mask.h"
#include "platform/device/device_forms.h"

namespace kv::device {

namespace {

constexpr size_t kBlockSize = 64;
// Two bytes of block count, two reserved, two of lock kind and four of masked passcode make 10.
constexpr size_t kHeader = 10;
// One byte of class, one of kind, two of parameter and two of count make 6.
constexpr size_t kBlockHeader = 6;
// 16 MiB, tested before Packet6 copies the request, so the length field alone cannot cause a
// larger allocation.
constexpr uint32_t kMaxRequest = 16u << 20;
constexpr size_t kLastPackets = 64;

// Uses the wall clock because MatchFaults subtracts a stored "injected" time from it, and a steady
// clock has no fixed epoch to share with a stored value. Setting the clock back therefore keeps a
// timed fault active for longer.
double NowSeconds() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string NowText() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buf;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
        s.push_back(digits[p[i] >> 4]);
        s.push_back(digits[p[i] & 15]);
    }
    return s;
}

// Signal 0 delivers nothing and only tests whether the process exists; EPERM means it exists but
// may not be signalled. The test for pid > 0 is needed because kill takes zero and negative values
// as process groups. A pid that has been reused counts as alive.
bool Alive(long pid) {
    return pid > 0 && (kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

// The two texts have room for one item each. A list with no entry under "capacities" gets 0, so
// any item or number sent for it is refused. The const lookup cannot create "capacities", so the
// state must already hold it as an object.
uint16_t Capacity(const Json& s, uint8_t kind) {
    if (kind == kSubject || kind == kBody)
        return 1;
    return uint16_t(s["capacities"].value(ListName(kind), 0u));
}

// Gives the number that a packet header uses for the same lock; an absent or different setting
// counts as 0, no lock.
uint16_t LockKind(const Json& s) {
    const std::string lock = s.value("lock", "none");
    return lock == "panel" ? 1 : lock == "scanfax" ? 2 : 0;
}

// The first use of a key finds null and turns it into an object. "items" is added only when there
// are some, so a counter may have "count" and "last" without it.
void Bump(Json& counters, const std::string& key, size_t items = 0) {
    Json& c = counters[key];
    if (!c.is_object())
        c = Json::object();
    c["count"] = c.value("count", 0u) + 1;
    if (items)
        c["items"] = c.value("items", 0u) + items;
    c["last"] = NowText();
}

// The effect of the faults that match one call.
struct Effect {
    // A flag of its own, because 0 is a result that a fault may inject.
    bool has_return = false;
    uint32_t result = 0;
    bool has_status = false;
    uint8_t status = 0, cls = 0, detail = 0;
    unsigned delay_ms = 0;
    std::string malformed;
    Json fault; // the fault that gave the malformed answer
};

// Strings are read with base 0, so "0x10" gives 16 and "010" gives 8, while text without a number
// gives 0 rather than the fallback. Negative and fractional numbers give the fallback.
uint32_t Number(const Json& j, uint32_t fallback = 0) {
    if (j.is_number_integer() && j.get<int64_t>() >= 0)
        return uint32_t(j.get<int64_t>());
    if (j.is_string())
        return uint32_t(std::strtoul(j.get<std::string>().c_str(), nullptr, 0));
    return fallback;
}

// A fault may name the whole operation or whole words at either end of it: "read" and "email" both
// match "read_email", but "mail" does not, because the character before it is no underscore. An
// empty name matches every operation.
bool KindMatches(const std::string& want, const std::string& op) {
    if (want.empty() || want == op)
        return true;
    // Demanding that op is longer than w keeps both underscore lookups inside the string. For
    // "email" in "read_email", w is 5 and the underscore is looked for at index 4.
    const size_t w = want.size();
    return (op.size() > w && op.compare(op.size() - w, w, want) == 0 &&
            op[op.size() - w - 1] == '_') ||
           (op.size() > w && op.compare(0, w, want) == 0 && op[w] == '_');
}

// Updates "seen" and "fired" inside the state, so it must run just once per call or faults limited
// by number would move on too early. Several faults may match: their delays add up, while the
// first active one to give a return, a status or a malformed answer wins for that part.
Effect MatchFaults(Json& s, const std::string& code, const std::string& op) {
    Effect e;
    const double now = NowSeconds();
    for (Json& f : s["faults"]) {
        if (!f.is_object())
            continue;
        if (f.contains("code")) {
            const Json& want = f["code"];
            // The code may be stored as a string or a number; dump turns the number 6 into "6",
            // the form the callers pass.
            if ((want.is_string() ? want.get<std::string>() : want.dump()) != code)
                continue;
        }
        const Json kind = f.value("kind", Json(""));
        if (!KindMatches(kind.is_string() ? kind.get<std::string>() : "", op))
            continue;
        // Counted before the time limit is tested, so calls outside the time window still advance
        // the count that "nth" is compared with.
        const uint32_t seen = f.value("seen", 0u) + 1;
        f["seen"] = seen;
        bool active = true;
        // Without "injected" the start is taken as the epoch, so any ordinary number of seconds
        // has long run out and the fault stays inactive.
        if (f.contains("seconds"))
            active = now - f.value("injected", 0.0) <= f.value("seconds", 0.0);
        // "times" alone counts from the first matching call: a fault limited
        // to a number of calls must stop after them even without "nth".
        if (active && (f.contains("nth") || f.contains("times"))) {
            // With nth 3 and times 2 the fault fires on the third and fourth matching calls.
            // Either one defaults to 1 when only the other is given.
            const uint32_t nth = Number(f.value("nth", Json(1)), 1),
                           times = Number(f.value("times", Json(1)), 1);
            active = seen >= nth && seen < nth + times;
        }
        if (!active)
            continue;
        f["fired"] = f.value("fired", 0u) + 1;
        e.delay_ms += Number(f.value("delay_ms", Json(0)));
        if (f.contains("return") && !e.has_return) {
            e.has_return = true;
            e.result = Number(f["return"]);
        }
        if (f.contains("status") && !e.has_status) {
            e.has_status = true;
            e.status = uint8_t(Number(f["status"]));
            e.cls = uint8_t(Number(f.value("class", Json(0))));
            e.detail = uint8_t(Number(f.value("detail", Json(0))));
        }
        if (f.contains("malformed") && e.malformed.empty()) {
            e.malformed = f.value("malformed", "");
            // The whole fault is copied because Answer and Malform later read further settings
            // from it, such as "capacities", "members" or "count".
            e.fault = f;
        }
    }
    return e;
}

// One packet, as read from the request.
struct Packet {
    std::string op; // "password", "spec", "read_email", "write_fax", "delete_server", ...
    uint16_t lock = 0;
    uint32_t passcode = 0;
    // items[i] or numbers[i] belongs to kinds[i], and Perform relies on that. A write leaves
    // numbers empty, a delete leaves items empty, and a read leaves both empty.
    std::vector<uint8_t> kinds;                 // the lists it reads, writes or deletes
    std::vector<std::vector<Json>> items;       // write: the items per kind
    std::vector<std::vector<uint16_t>> numbers; // delete: the numbers per kind
};

struct Refusal {
    uint8_t detail = 0;
    std::string why;
};

struct BlockHead {
    uint8_t cls, kind;
    uint16_t parameter, count;
};

// The request's bytes, and what every packet form reads from them.
struct Request {
    // Only borrowed from the request vector in Packet6, which must outlive this view.
    const uint8_t* d;
    size_t n;
    uint16_t blocks;
    // Makes no bounds check: the caller must first make sure that six bytes are there from at on.
    BlockHead head(size_t at) const {
        return BlockHead{d[at], d[at + 1], be16(d + at + 2), be16(d + at + 4)};
    }
};

// Returns false so that a check can record its reason and fail in a single return statement.
bool Refuse(Refusal& r, uint8_t detail, std::string why) {
    r = {detail, std::move(why)};
    return false;
}

bool Exact(const Request& q, size_t want, const char* what, Refusal& r) {
    if (q.n != want)
        return Refuse(r, kDetailLength,
                      std::string(what) + ": length " + std::to_string(q.n) + ", the form has " +
                          std::to_string(want));
    return true;
}

bool ExpectBlocks(const Request& q, uint16_t want, const Packet& p, Refusal& r) {
    if (q.blocks != want)
        return Refuse(r, kDetailForm, "block count " + std::to_string(q.blocks) + " for " + p.op);
    return true;
}

// The header: its reserved bytes, the lock kind and the masked passcode.
bool InterpretHeader(const Request& q, Packet& p, Refusal& r) {
    // Must come first, since the reads below go up to byte 9 of the header.
    if (q.n < kHeader)
        return Refuse(r, kDetailLength, "shorter than a packet header");
    if (be16(q.d + 2) != 0)
        return Refuse(r, kDetailForm, "reserved header bytes set");
    p.lock = be16(q.d + 4);
    if (p.lock > 2)
        return Refuse(r, kDetailForm, "lock kind " + std::to_string(p.lock));
    uint8_t word[4];
    // XOR undoes itself, so applying the mask once more gives back the plain passcode bytes.
    for (int i = 0; i < 4; ++i)
        word[i] = uint8_t(q.d[6 + i] ^ kXspMask[i]);
    p.passcode = be32(word);
    if (p.passcode > 0xFFFF)
        return Refuse(r, kDetailForm, "passcode word above 16 bits (mask mismatch?)");
    // Interpret reads the first block's head right after this function succeeds and relies on this
    // length test.
    if (q.blocks == 0 || q.n < kHeader + kBlockHeader)
        return Refuse(r, kDetailForm, "no blocks");
    return true;
}

// The lock-state question, also sent with the passcode to take the lock.
bool InterpretPassword(const Request& q, const BlockHead& first, bool exchange, Packet& p,
                       Refusal& r) {
    p.op = "password";
    if (!exchange)
        return Refuse(r, kDetailBuffers, "password request sent without answer buffer");
    // 16 bytes are the header of 10 and one block head of 6, with no items.
    if (!ExpectBlocks(q, 1, p, r) || !Exact(q, 16, "password request", r))
        return false;
    if (first.parameter || first.count)
        return Refuse(r, kDetailForm, "password block parameter or count set");
    return true;
}

// The capacity request: one empty block per list.
bool InterpretSpec(const Request& q, bool exchange, Packet& p, Refusal& r) {
    p.op = "spec";
    if (!exchange)
        return Refuse(r, kDetailBuffers, "capacity request sent without answer buffer");
    // 40 bytes are the header and five block heads, 10 + 5 * 6. The exact length is what allows
    // the loop below to read each head without another check.
    if (!ExpectBlocks(q, 5, p, r) || !Exact(q, 40, "capacity request", r))
        return false;
    for (uint8_t k = 0; k < 5; ++k) {
        const BlockHead b = q.head(kHeader + kBlockHeader * k);
        if (b.cls != 0 || b.kind != k || b.parameter || b.count)
            return Refuse(r, kDetailForm,
                          "capacity block " + std::to_string(k) + " is not (0, " +
                              std::to_string(k) + ", 0, 0)");
    }
    return true;
}

// The lists that a read, write or delete starting with a block of `kind`
// covers; false for a kind that starts none.
bool ListsStartingWith(uint8_t kind, std::vector<uint8_t>& kinds) {
    switch (kind) {
    case kEMail:
        // The entry list has to come before its group list, because InterpretWrite takes the entry
        // count from the first block to size the group items.
        kinds = {kEMail, kEMailGroup};
        return true;
    case kFax:
        kinds = {kFax, kFaxGroup};
        return true;
    case kServer:
    case kSubject:
    case kBody:
        kinds = {kind};
        return true;
    default:
        return false;
    }
}

// A read: one block per list asking for all of it.
bool InterpretRead(const Json& s, const Request& q, Packet& p, Refusal& r) {
    const std::vector<uint8_t>& kinds = p.kinds;
    if (!ExpectBlocks(q, uint16_t(kinds.size()), p, r) ||
        !Exact(q, kHeader + kBlockHeader * kinds.size(), "read request", r))
        return false;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const BlockHead b = q.head(kHeader + kBlockHeader * i);
        // A list is read with parameter 1 and a count equal to its full capacity, so a partial
        // read is refused. A text is read with parameter 0 and count 1, which is also how a text
        // write looks; only the exchange command tells those two apart.
        const bool text = kinds[i] == kSubject || kinds[i] == kBody;
        const uint16_t param = text ? 0 : 1;
        const uint16_t count = text ? 1 : Capacity(s, kinds[i]);
        if (b.cls != 1 || b.kind != kinds[i] || b.parameter != param || b.count != count)
            return Refuse(r, kDetailForm,
                          "read block " + std::to_string(i) + " is (" + std::to_string(b.cls) +
                              ", " + std::to_string(b.kind) + ", " + std::to_string(b.parameter) +
                              ", " + std::to_string(b.count) + "), the form has (1, " +
                              std::to_string(kinds[i]) + ", " + std::to_string(param) + ", " +
                              std::to_string(count) + ")");
    }
    return true;
}

// One write block's items from `at` on, each checked against its form and
// the list's capacity; at moves past them and expected grows by the room
// the form gives them (entries: the entry list's item count, which sizes a
// group item's member room).
bool InterpretWriteItems(const Json& s, const Request& q, uint8_t kind, const BlockHead& b,
                         uint64_t entries, size_t& at, uint64_t& expected, std::vector<Json>& items,
                         Refusal& r) {
    const ItemForm& form = FormOf(kind);
    // Indexed by item number, which starts at 1, hence one slot more than the capacity; slot 0
    // stays unused.
    std::vector<bool> used(size_t(Capacity(s, kind)) + 1, false);
    for (uint16_t k = 0; k < b.count; ++k) {
        Json item;
        size_t size = 0;
        std::string why;
        if (!DecodeItem(form, q.d + at, q.n - at, item, &size, &why))
            return Refuse(r, kDetailItem, why);
        // Texts have no number field first and skip these checks. An item that yields no number
        // counts as 0 and is refused as outside the capacity, which also keeps the index into used
        // in range.
        if (form.fields[0].type == FieldType::number) {
            const unsigned num = item.value("number", 0u);
            if (num < 1 || num > Capacity(s, kind))
                return Refuse(r, kDetailCapacity,
                              std::string(ListName(kind)) + " number " + std::to_string(num) +
                                  " outside the capacity");
            if (used[num])
                return Refuse(r, kDetailOrder,
                              std::string(ListName(kind)) + " number " + std::to_string(num) +
                                  " written twice");
            used[num] = true;
        }
        at += size;
        // The test on max_members keeps item["members"] from inserting a null key into items whose
        // form has none. As an example of the room below, with 3 entries an item with 1 member is
        // given form.size + 6 bytes and one with 5 members form.size + 10.
        const size_t members = form.max_members ? item["members"].size() : 0;
        // A group item's room: as many members as the entry list has
        // entries, or its own members when it has more.
        expected +=
            form.max_members ? form.size + 2 * std::max<uint64_t>(entries, members) : form.size;
        items.push_back(std::move(item));
    }
    return true;
}

// A write: per list a block and its items, the packet exactly as long as
// the forms make it, zeros after the last item.
bool InterpretWrite(const Json& s, const Request& q, Packet& p, Refusal& r) {
    const std::vector<uint8_t>& kinds = p.kinds;
    // at follows the sizes of the items as decoded, while expected adds up the room their forms
    // reserve. The difference between them is the zero padding at the end of the packet.
    size_t at = kHeader;
    uint64_t entries = 0, expected = kHeader;
    for (size_t i = 0; i < kinds.size(); ++i) {
        // The subtraction is unsigned, so it needs at to be no greater than q.n; the header check
        // guarantees that for the first block.
        if (q.n - at < kBlockHeader)
            return Refuse(r, kDetailLength, "block " + std::to_string(i) + " past the end");
        const BlockHead b = q.head(at);
        // Tested ahead of the general form check, so that a list read missing its answer buffer is
        // reported as a buffer error and not as a malformed write.
        if (b.cls == 1 && b.kind == kinds[i] && b.parameter == 1)
            return Refuse(r, kDetailBuffers, "a read request sent without an answer buffer");
        if (b.cls != 1 || b.kind != kinds[i] || b.parameter != 0)
            return Refuse(r, kDetailForm,
                          "write block " + std::to_string(i) + " is not (1, " +
                              std::to_string(kinds[i]) + ", 0, n)");
        if (b.count > Capacity(s, kinds[i]))
            return Refuse(r, kDetailCapacity,
                          std::to_string(b.count) + " items for " + ListName(kinds[i]) +
                              " of capacity " + std::to_string(Capacity(s, kinds[i])));
        at += kBlockHeader;
        expected += kBlockHeader;
        std::vector<Json> items;
        if (!InterpretWriteItems(s, q, kinds[i], b, entries, at, expected, items, r))
            return false;
        // Set only after the first block has been checked, for use by the second block's items.
        if (i == 0)
            entries = b.count;
        p.items.push_back(std::move(items));
    }
    if (q.n != expected)
        return Refuse(r, kDetailLength,
                      "write packet of " + std::to_string(q.n) + " bytes, its items need " +
                          std::to_string(expected));
    // The length already matches, so whatever is left from at on is padding and must be zero.
    for (size_t i = at; i < q.n; ++i)
        if (q.d[i] != 0)
            return Refuse(r, kDetailLength, "bytes after the last item are not zero");
    return true;
}

// A delete: per list a block and its numbers, ascending, within the
// capacity; the packet ends with the last list.
bool InterpretDelete(const Json& s, const Request& q, const BlockHead& first, Packet& p,
                     Refusal& r) {
    // Texts can be overwritten but not deleted. The refusal comes before op is set, so the
    // packet's record shows an empty operation.
    if (first.kind == kSubject || first.kind == kBody)
        return Refuse(r, kDetailForm, "delete block of kind " + std::to_string(first.kind));
    p.op = "delete_" + std::string(ListName(first.kind));
    const std::vector<uint8_t>& kinds = p.kinds;
    size_t at = kHeader;
    for (size_t i = 0; i < kinds.size(); ++i) {
        if (q.n - at < kBlockHeader)
            return Refuse(r, kDetailLength, "block " + std::to_string(i) + " past the end");
        const BlockHead b = q.head(at);
        if (b.cls != 2 || b.kind != kinds[i] || b.parameter != 0)
            return Refuse(r, kDetailForm,
                          "delete block " + std::to_string(i) + " is not (2, " +
                              std::to_string(kinds[i]) + ", 0, n)");
        const uint16_t cap = Capacity(s, kinds[i]);
        if (b.count > cap)
            return Refuse(r, kDetailCapacity,
                          std::to_string(b.count) + " numbers to delete of " + ListName(kinds[i]) +
                              " with capacity " + std::to_string(cap));
        at += kBlockHeader;
        // Checks the room for the whole number list, two bytes each, before the loop reads any of
        // it.
        if (q.n - at < 2 * size_t(b.count))
            return Refuse(r, kDetailLength, "delete list past the end");
        std::vector<uint16_t> numbers;
        for (uint16_t k = 0; k < b.count; ++k) {
            const uint16_t num = be16(q.d + at + 2 * k);
            if (num < 1 || num > cap)
                return Refuse(r, kDetailCapacity,
                              "delete number " + std::to_string(num) + " outside the capacity");
            // Strict order rules out duplicates and also gives Perform the sorted list that its
            // binary search needs.
            if (!numbers.empty() && num <= numbers.back())
                return Refuse(r, kDetailOrder,
                              "delete numbers not ascending at " + std::to_string(num));
            numbers.push_back(num);
        }
        at += 2 * size_t(b.count);
        p.numbers.push_back(std::move(numbers));
    }
    if (at != q.n)
        return Refuse(r, kDetailLength,
                      "delete packet of " + std::to_string(q.n) + " bytes, its blocks take " +
                          std::to_string(at));
    return true;
}

// Reads the packet's header and blocks and checks them against the forms:
// the first block tells the form, each form's own function the rest.
bool Interpret(const Json& s, const std::vector<uint8_t>& req, bool exchange, Packet& p,
               Refusal& r) {
    // A request too short to hold a block count gets 0 here, and InterpretHeader then refuses it
    // for its length.
    const Request q{req.data(), req.size(), req.size() >= 2 ? be16(req.data()) : uint16_t(0)};
    if (!InterpretHeader(q, p, r))
        return false;
    const BlockHead first = q.head(kHeader);
    // The password kind starts no list, so it has to be handled before ListsStartingWith, which
    // also fills p.kinds for the forms below.
    if (first.cls == 1 && first.kind == kPassword)
        return InterpretPassword(q, first, exchange, p, r);
    if (first.cls == 0)
        return InterpretSpec(q, exchange, p, r);
    if (!ListsStartingWith(first.kind, p.kinds))
        return Refuse(r, kDetailForm,
                      "first block (" + std::to_string(first.cls) + ", " +
                          std::to_string(first.kind) + ") starts no packet form");
    const std::string list = ListName(first.kind);
    // Class 1 serves both reads and writes; the presence of an answer buffer decides which of them
    // it is.
    if (first.cls == 1 && exchange) {
        p.op = "read_" + list;
        return InterpretRead(s, q, p, r);
    }
    if (exchange)
        return Refuse(r, kDetailBuffers, "a write or delete sent as an exchange");
    // Checked before the form is known: a wrong count names no operation.
    if (!ExpectBlocks(q, uint16_t(p.kinds.size()), p, r))
        return false;
    if (first.cls == 1) {
        p.op = "write_" + list;
        return InterpretWrite(s, q, p, r);
    }
    if (first.cls == 2)
        return InterpretDelete(s, q, first, p, r);
    return Refuse(r, kDetailForm, "block class " + std::to_string(first.cls));
}

// The sort is stable, so items with equal numbers keep their order; an item without a number
// counts as 0 and goes to the front.
void SortByNumber(Json& list) {
    std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
        return a.value("number", 0u) < b.value("number", 0u);
    });
}

void PutHeader(std::vector<uint8_t>& a, uint16_t blocks) {
    a.assign(kHeader, 0);
    put16(a.data(), blocks);
}

void PutBlock(std::vector<uint8_t>& a, uint8_t cls, uint8_t kind, uint16_t count) {
    // Kept as an index, not a pointer, because resize may move the buffer. The new bytes are zero,
    // which leaves the parameter field at 0.
    const size_t at = a.size();
    a.resize(at + kBlockHeader, 0);
    a[at] = cls;
    a[at + 1] = kind;
    put16(a.data() + at + 4, count);
}

// Where the first text field of the first item of the answer lies, or 0.
size_t FirstText(const std::vector<uint8_t>& a, uint8_t kind, size_t* width) {
    // Returning 0 can stand for "none" because a real text field never begins before byte 16,
    // after the header and the first block head.
    if (a.size() < kHeader + kBlockHeader || be16(a.data() + kHeader + 4) == 0)
        return 0;
    for (const Field& f : FormOf(kind).fields)
        if (f.type == FieldType::text) {
            *width = f.width;
            return kHeader + kBlockHeader + f.offset;
        }
    return 0;
}

// Builds the full answer without regard to the caller's buffer; Packet6 compares the size with the
// capacity afterwards.
std::vector<uint8_t> Answer(const Json& s, const Packet& p, const Effect& e) {
    std::vector<uint8_t> a;
    if (p.op == "password") {
        PutHeader(a, 1);
        PutBlock(a, 1, kPassword, 1);
        const uint16_t lock = LockKind(s);
        // One byte per lock kind: "panel" gives 1, 0, "scanfax" gives 0, 1, and no lock gives 0,
        // 0. The answer is 18 bytes long.
        a.push_back(lock == 1);
        a.push_back(lock == 2);
        return a;
    }
    if (p.op == "spec") {
        PutHeader(a, 5);
        Json caps =
            e.malformed == "capacities"
                ? e.fault.value("capacities", Json::array({65535, 65535, 65535, 65535, 65535}))
                : Json::array();
        // caps is empty unless a fault fills it, so normally each value comes from Capacity. A
        // fault with only two values changes the first two lists and leaves the other three as
        // they are. Each value takes the first two of four bytes, which makes the answer 10 + 5 *
        // 10 = 60 bytes.
        for (uint8_t k = 0; k < 5; ++k) {
            PutBlock(a, 0, k, 1);
            const size_t at = a.size();
            a.resize(at + 4, 0);
            const uint16_t cap = k < caps.size() ? uint16_t(Number(caps[k])) : Capacity(s, k);
            put16(a.data() + at, cap);
        }
        return a;
    }
    PutHeader(a, uint16_t(p.kinds.size()));
    for (uint8_t kind : p.kinds) {
        const ItemForm& form = FormOf(kind);
        if (kind == kSubject || kind == kBody) {
            PutBlock(a, 1, kind, 1);
            const std::vector<uint8_t> item =
                EncodeItem(form, Json{{"text", s["book"].value(ListName(kind), "")}});
            a.insert(a.end(), item.begin(), item.end());
            continue;
        }
        // A copy, so that the members put in by a fault appear in this answer only and never reach
        // the stored book.
        Json list = s["book"].value(ListName(kind), Json::array());
        if (e.malformed == "group_members" && form.max_members) {
            Json members = Json::array();
            for (uint32_t m = 1; m <= Number(e.fault.value("members", Json(11))); ++m)
                members.push_back(m);
            // An empty list is given one item, since the invented members need an item to carry
            // them.
            if (list.empty())
                list.push_back(Json{{"number", 1}, {"name", "group"}});
            list[0]["members"] = members;
        }
        PutBlock(a, 1, kind, uint16_t(list.size()));
        for (const Json& it : list) {
            const std::vector<uint8_t> item = EncodeItem(form, it);
            a.insert(a.end(), item.begin(), item.end());
        }
    }
    return a;
}

// Breaks a built answer as the fault asks; returns the length to report.
uint64_t Malform(std::vector<uint8_t>& a, const Packet& p, const Effect& e, uint32_t capacity) {
    const std::string& m = e.malformed;
    if (m.empty() || a.size() < kHeader + kBlockHeader)
        return a.size();
    // Only the reported length changes; the answer's bytes are still copied to the caller.
    if (m == "length0")
        return 0;
    // The bytes are cut to fit the buffer while the length claims one more: a capacity of 100 is
    // reported as 101. The 64-bit type keeps the sum from wrapping at the largest capacity.
    if (m == "past_capacity") {
        a.resize(std::min<size_t>(a.size(), capacity), 0);
        return uint64_t(capacity) + 1;
    }
    if (m == "length_capacity") {
        // Pads with zeros until the buffer is exactly full; an answer that is already longer stays
        // as it is and is refused later by Packet6.
        if (a.size() < capacity)
            a.resize(capacity, 0);
        return a.size();
    }
    if (m == "block_count")
        put16(a.data(), uint16_t(be16(a.data()) + 1));
    if (m == "wrong_class")
        a[kHeader] = a[kHeader] == 1 ? 2 : 1;
    if (m == "wrong_kind")
        a[kHeader + 1] = uint8_t((a[kHeader + 1] + 1) % 8);
    if (m == "subject_count")
        put16(a.data() + kHeader + 4, uint16_t(Number(e.fault.value("count", Json(3)))));
    if (m == "truncated_item") {
        // The last block's last item loses its last byte; a last block with
        // no items claims one it does not have.
        size_t at = kHeader, last = kHeader;
        // Walks the blocks item by item, because items with members differ in size. Password and
        // capacity answers have no kinds, so for them the loop does not run and last stays at the
        // first block.
        for (size_t i = 0; i < p.kinds.size() && at + kBlockHeader <= a.size(); ++i) {
            last = at;
            const ItemForm& form = FormOf(p.kinds[i]);
            size_t pos = at + kBlockHeader;
            for (uint16_t k = 0; k < be16(a.data() + at + 4); ++k) {
                Json item;
                // Starts at the form's plain size so that the walk still moves on if DecodeItem
                // fails without setting it.
                size_t used = form.size;
                DecodeItem(form, a.data() + pos, a.size() - pos, item, &used, nullptr);
                pos += used;
            }
            at = pos;
        }
        if (be16(a.data() + last + 4) == 0) {
            put16(a.data() + last + 4, 1);
            return a.size();
        }
        // The last byte is still copied; only the reported length leaves it out.
        return a.size() - 1;
    }
    if ((m == "no_terminator" || m == "bad_utf8") && !p.kinds.empty()) {
        size_t width = 0;
        const size_t at = FirstText(a, p.kinds[0], &width);
        if (at && at + width <= a.size()) {
            if (m == "no_terminator") {
                // Filling the whole width leaves no zero inside the field to end the text.
                std::memset(a.data() + at, 'x', width);
            } else {
                const uint8_t bad[] = {0xC3, 0x28, 0xFF, 'o', 'k'};
                // The field is cleared first and at most width - 1 bytes are copied, so the text
                // still ends with a zero and only its encoding is wrong.
                std::memset(a.data() + at, 0, width);
                std::memcpy(a.data() + at, bad, std::min(sizeof bad, width - 1));
            }
        }
    }
    return a.size();
}

// Applies a packet that Interpret has accepted and does not repeat its checks on capacity or
// order. A write merges into the list: numbers it does not mention keep their items.
void Perform(Json& s, const Packet& p) {
    Json& book = s["book"];
    Json& counters = s["counters"];
    for (size_t i = 0; i < p.items.size(); ++i) {
        const uint8_t kind = p.kinds[i];
        Bump(counters["writes"], ListName(kind), p.items[i].size());
        if (kind == kSubject || kind == kBody) {
            // A text block with a count of 0 leaves the stored text unchanged.
            if (!p.items[i].empty())
                book[ListName(kind)] = p.items[i].back().value("text", "");
            continue;
        }
        Json& list = book[ListName(kind)];
        for (const Json& item : p.items[i]) {
            const unsigned num = item.value("number", 0u);
            // An existing item is replaced as a whole, not field by field. A new one is appended
            // and sorted afterwards: writing 2 into 1, 4 gives 1, 4, 2 and then 1, 2, 4.
            auto it = std::find_if(list.begin(), list.end(),
                                   [&](const Json& x) { return x.value("number", 0u) == num; });
            if (it != list.end())
                *it = item;
            else
                list.push_back(item);
        }
        SortByNumber(list);
    }
    for (size_t i = 0; i < p.numbers.size(); ++i) {
        const uint8_t kind = p.kinds[i];
        // Counts the numbers asked for, not the items removed; deleting a number that is not in
        // the list is no error.
        Bump(counters["deletes"], ListName(kind), p.numbers[i].size());
        Json& list = book[ListName(kind)];
        Json kept = Json::array();
        for (const Json& x : list)
            if (!std::binary_search(p.numbers[i].begin(), p.numbers[i].end(),
                                    uint16_t(x.value("number", 0u))))
                kept.push_back(x);
        list = kept;
    }
}

void Remember(Json& s, Json packet) {
    Json& last = s["last_packets"];
    last.push_back(std::move(packet));
    while (last.size() > kLastPackets)
        last.erase(last.begin());
}

// The random part tells apart connections within one process, and processes that get the same pid
// one after the other.
std::string NewToken() {
    std::random_device rd;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%ld-%08x%08x", long(getpid()), rd(), rd());
    return buf;
}

// The initialized flag matters because dispose leaves the old token in the connection.
bool Holds(const Json& s, const Connection& c) {
    const Json& h = s["holder"];
    return c.initialized && h.is_object() && h.value("token", "") == c.token;
}

// A refusal still returns result 0; the caller finds it in the block, with the status in byte 2,
// the detail in byte 3 and the class in byte 12. Other results come only from injected faults. The
// checks run from the block itself to its contents, and the caller's request is read only once the
// addresses, the length and the holder have passed.
Outcome Packet6(Json& s, Connection& c, uint8_t* blk) {
    Json record = {{"time", NowText()}};
    // Must run after the status bytes are set, because it copies them into the record, and just
    // once on each path, because it moves the record away.
    auto finish = [&](uint32_t result) {
        record["status"] = blk[2];
        record["detail"] = blk[3];
        record["class"] = blk[12];
        record["result"] = result;
        Remember(s, std::move(record));
    };
    auto refuse = [&](uint8_t detail, const std::string& why) {
        blk[2] = kStatusProtocol;
        blk[3] = detail;
        blk[12] = kClassProtocol;
        Log(s, "packet refused: " + why);
        record["refused"] = why;
        finish(0);
        return Outcome{};
    };
    // Taken before anything is written to the block, so the record shows it as the caller sent it.
    record["block"] = Hex(blk, kBlockSize);
    const uint8_t cmd = blk[1];
    if (blk[0] != 0 || (cmd != 0x50 && cmd != 0x51))
        return refuse(kDetailBlock, "command block byte 0 or command " + std::to_string(cmd));
    // Bytes 2, 3 and 12 carry the outcome back and are left at zero on success, so a caller that
    // reuses a block after a refusal has to clear them first.
    for (size_t i : {2, 3, 8, 9, 10, 11, 12})
        if (blk[i])
            return refuse(kDetailBlock, "reserved byte " + std::to_string(i) + " of the block set");
    for (size_t i = 13; i < 40; ++i)
        if (blk[i])
            return refuse(kDetailBlock, "reserved byte " + std::to_string(i) + " of the block set");
    const bool exchange = cmd == 0x50;
    record["command"] = exchange ? "exchange" : "send";
    uint32_t buffers;
    // Copied with memcpy because the addresses lie at offsets 44 and 52, which are not aligned for
    // 8-byte values. The buffer count and both addresses are in host byte order, unlike the length
    // and capacity, which go through be32.
    std::memcpy(&buffers, blk + 40, 4);
    uint64_t request_address, answer_address;
    std::memcpy(&request_address, blk + 44, 8);
    std::memcpy(&answer_address, blk + 52, 8);
    const uint32_t capacity = be32(blk + 60);
    const uint32_t length = be32(blk + 4);
    if (buffers != (exchange ? 2u : 1u))
        return refuse(kDetailBuffers, "buffer count " + std::to_string(buffers));
    // An exchange needs an answer buffer with room in it; a send must leave both the answer
    // address and the capacity at zero.
    if (request_address == 0 ||
        (exchange ? answer_address == 0 || capacity == 0 : answer_address != 0 || capacity != 0))
        return refuse(kDetailBuffers, "buffer addresses or capacity do not fit the command");
    if (length < kHeader || length > kMaxRequest)
        return refuse(kDetailLength, "request length " + std::to_string(length));
    if (!Holds(s, c))
        return refuse(kDetailNotLocked, "packet from a connection that does not hold the lock");
    const uint8_t* req = reinterpret_cast<const uint8_t*>(uintptr_t(request_address));
    // Works on a copy, so the request stays intact even if the answer is written over the same
    // memory.
    std::vector<uint8_t> request(req, req + length);
    record["request"] = Hex(request.data(), request.size());

    Packet p;
    Refusal r;
    const bool ok = Interpret(s, request, exchange, p, r);
    record["op"] = p.op;
    if (!ok)
        return refuse(r.detail, r.why);
    record["lock"] = p.lock;

    // The passcode: the lock-state question (lock kind 0) is always answered.
    const uint16_t device_lock = LockKind(s);
    const uint32_t device_passcode = s.value("passcode", 0u);
    if (p.lock == 0 && p.passcode != 0)
        return refuse(kDetailForm, "a passcode with lock kind 0");
    // With the device locked as "panel" and passcode 1234, a write needs lock kind 1 and 1234;
    // lock kind 2 or another passcode is refused. Lock kind 0 passes then only for the password
    // question. On a device without a lock, any lock kind but 0 is refused.
    const bool question = p.op == "password" && p.lock == 0;
    if (!question && (p.lock != device_lock || (p.lock != 0 && p.passcode != device_passcode))) {
        blk[2] = kStatusPasscode;
        Log(s, p.op + ": passcode refused");
        finish(0);
        return Outcome{};
    }

    // Reached only by packets that passed all checks, so refused ones do not use up a fault's
    // count.
    Effect e = MatchFaults(s, "6", p.op);
    // Nothing here waits: the delay is handed back in the Outcome.
    Outcome out{0, e.delay_ms};
    // Returns before Perform, so a write or delete with an injected result changes nothing in the
    // book; the same holds for an injected status. When faults give both, the result wins.
    if (e.has_return) {
        Log(s, p.op + ": injected result " + std::to_string(e.result));
        finish(e.result);
        out.result = e.result;
        return out;
    }
    if (e.has_status) {
        blk[2] = e.status;
        blk[3] = e.detail;
        blk[12] = e.cls;
        Log(s, p.op + ": injected status " + std::to_string(e.status));
        finish(0);
        return out;
    }
    // A send has no answer to spoil, so a malformed fault has no effect on it and the change is
    // still made.
    if (!exchange) {
        Perform(s, p);
        finish(0);
        return out;
    }
    std::vector<uint8_t> answer = Answer(s, p, e);
    // Has to run before the size check, because some faults cut or pad the answer to the buffer's
    // size.
    const uint64_t reported = Malform(answer, p, e, capacity);
    if (answer.size() > capacity)
        return refuse(kDetailAnswer, p.op + ": the answer of " + std::to_string(answer.size()) +
                                         " bytes does not fit the buffer of " +
                                         std::to_string(capacity));
    uint8_t* ans = reinterpret_cast<uint8_t*>(uintptr_t(answer_address));
    std::memcpy(ans, answer.data(), answer.size());
    // The length field now holds the answer's length, so a caller must set it again before reusing
    // the block. The limit keeps a reported capacity + 1 from wrapping to 0 in 32 bits.
    put32(blk + 4, uint32_t(std::min<uint64_t>(reported, 0xFFFFFFFF)));
    record["answer"] = Hex(answer.data(), answer.size());
    record["answer_length"] = reported;
    if (!e.malformed.empty())
        record["malformed"] = e.malformed;
    finish(0);
    return out;
}

} // namespace

void Log(Json& s, const std::string& text) {
    Json& log = s["log"];
    log.push_back(Json{{"time", NowText()}, {"text", text}});
    // Keeps the newest 200 entries, dropping from the front.
    while (log.size() > 200)
        log.erase(log.begin());
}

// Counts each call before looking at it, unknown codes included. Packets match their faults in
// Packet6, because their operation is known only once the request has been interpreted.
Outcome Command(Json& s, Connection& c, uint32_t code, void* data) {
    const std::string key = std::to_string(code);
    Bump(s["counters"]["calls"], key);
    if (code == 6) {
        if (!data) {
            Log(s, "packet without a command block");
            return {kInvalidArgument};
        }
        return Packet6(s, c, static_cast<uint8_t*>(data));
    }
    static const char* const names[] = {"", "initialize", "dispose", "",     "",
                                        "", "",           "",        "lock", "unlock"};
    const std::string op = code < 10 && *names[code] ? names[code] : "unknown";
    const Effect e = MatchFaults(s, key, op);
    // Leaves before the switch, so a call with an injected result changes neither the connection
    // nor the holder.
    if (e.has_return) {
        Log(s, op + ": injected result " + std::to_string(e.result));
        return {e.result, e.delay_ms};
    }
    Outcome out{0, e.delay_ms};
    Json& holder = s["holder"];
    switch (code) {
    case 1: {
        if (!data) {
            Log(s, "initialize without a device name");
            return {kInvalidArgument, e.delay_ms};
        }
        const char* name = static_cast<const char*>(data);
        // Reads at most 4096 bytes, even if the name has no terminator before that.
        const std::string given(name, strnlen(name, 4096));
        if (given != s.value("device", "")) {
            Log(s, "initialize: no device named \"" + given + "\"");
            return {kNoSuchDevice, e.delay_ms};
        }
        c.initialized = true;
        // Each initialize makes a new token, so a lock taken under the previous one no longer
        // counts as held by this connection.
        c.token = NewToken();
        return out;
    }
    case 2:
        if (!c.initialized) {
            Log(s, "dispose without initialize");
            return {kNotReady, e.delay_ms};
        }
        // Must come before initialized is cleared, since Holds is false for a connection that is
        // not initialized.
        if (Holds(s, c)) {
            Log(s, "dispose while holding the lock: the lock is released");
            holder = nullptr;
        }
        c.initialized = false;
        return out;
    case 8:
        if (!c.initialized) {
            Log(s, "lock without initialize");
            return {kNotReady, e.delay_ms};
        }
        // The lock is refused only while a different token belongs to a living process, which
        // includes another connection of this same process. A repeated lock by the holder
        // succeeds, and the lock of a process that has ended is taken over.
        if (holder.is_object() && holder.value("token", "") != c.token &&
            Alive(holder.value("pid", 0L))) {
            Log(s, "lock: held by another connection");
            return {kSharingViolation, e.delay_ms};
        }
        holder = Json{{"pid", long(getpid())}, {"token", c.token}, {"since", NowText()}};
        return out;
    case 9:
        // Only the holder's own token can release the lock.
        if (!Holds(s, c)) {
            Log(s, "unlock by a connection that does not hold the lock");
            return {kNotLocked, e.delay_ms};
        }
        holder = nullptr;
        return out;
    default:
        Log(s, "unknown code " + key);
        return {kInvalidFunction, e.delay_ms};
    }
}

// Takes no Connection and so needs neither initialize nor lock. An injected result is returned
// even when the record is null.
Outcome GetStatus(Json& s, void* record) {
    Bump(s["counters"]["calls"], "status");
    const Effect e = MatchFaults(s, "status", "status");
    if (e.has_return)
        return {e.result, e.delay_ms};
    if (!record) {
        Log(s, "status without a record");
        return {kInvalidArgument, e.delay_ms};
    }
    uint32_t words[6];
    // All 24 bytes are read before the size word is tested, so the record must have that many
    // whatever size it states.
    std::memcpy(words, record, sizeof words);
    if (words[0] != 24) {
        Log(s, "status record of size " + std::to_string(words[0]));
        return {kInvalidArgument, e.delay_ms};
    }
    // Bit 0 of the second word asks for the online state; without it the third word goes back as
    // it came.
    if (words[1] & 1)
        words[2] = s.value("online", 1u);
    std::memcpy(record, words, sizeof words);
    return {0, e.delay_ms};
}

} // namespace kv::device
