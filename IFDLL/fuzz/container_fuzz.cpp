// Records come into the library as raw bytes from its callers: any bytes may
// stand in a record, member counts past their arrays included. This drives
// the container's operations with such records and checks what they promise.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>

#include "IFDLL/abif_data.h"

using namespace yarnstok;

namespace {

// A cursor over the fuzzer's bytes, which it does not own. Reads past the end give zeros instead
// of failing, so a step begun on the last byte can still finish.
class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool empty() const { return at_ >= size_; }
    uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
    int32_t i32() {
        // The first byte ends up highest: 00 00 01 02 gives 258. The shifts are done unsigned so
        // that none runs into a sign bit.
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v = v << 8 | byte();
        return int32_t(v);
    }
    // Fills n bytes, zero past the input's end.
    void bytes(void* out, size_t n) {
        // With 3 bytes left and n = 8, 3 are copied and 5 are zeroed. The position moves by 3
        // only, so it never passes size_.
        const size_t take = at_ < size_ ? std::min(n, size_ - at_) : 0;
        std::memcpy(out, data_ + at_, take);
        std::memset(static_cast<uint8_t*>(out) + take, 0, n - take);
        at_ += take;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A trap ends the process in any build, whereas an assert would vanish under NDEBUG.
void Check(bool ok) {
    if (!ok)
        __builtin_trap();
}

// Runs one operation on the lists of type R and checks what must hold afterwards. The operation
// draws any further choices it needs from the same input.
template <class R> void Step(Input& in, uint8_t op, CAbifData& a, CAbifData& b) {
    CArray2<R>& list = a.List<R>();
    CArray2<R>& other = b.List<R>();
    switch (op % 8) {
    case 0: {
        // Gives 0 to 3, which fits the array and also tries an Add of no records.
        const int n = in.byte() % 4;
        R records[3];
        for (int i = 0; i < n; ++i)
            in.bytes(&records[i], sizeof(R));
        const int32_t before = list.GetCount();
        const uint32_t r = (in.byte() & 1 ? list : other).Add(n, records);
        Check(r == ABIF_OK || r == ABIF_ERR_LIMIT);
        Check(list.GetCount() >= before);
        break;
    }
    case 1: {
        a.Validate();
        Check(a.IsValid());
        // After Validate, neighbours must be in order; equal ones may stand side by side.
        for (int32_t i = 1; i < list.GetCount(); ++i)
            Check(CompareRecords(list.GetAt(i - 1), list.GetAt(i)) <= 0);
        Check(a.IsEqual(a, 0x3F000));
        break;
    }
    case 2: {
        const bool equal = a.IsEqual(b, RecordTraits<R>::kKind);
        // Equality must not depend on which container is asked.
        Check(equal == b.IsEqual(a, RecordTraits<R>::kKind));
        break;
    }
    case 3: {
        const int32_t before = list.GetCount();
        const uint32_t r = list.AppendRenumbered(other);
        Check(r == ABIF_OK || r == ABIF_ERR_LIMIT);
        // The list may already be over its limit, since case 5 can lower it. With 20 records and a
        // limit of 10, a count of 20 passes and 21 fails.
        Check(list.GetCount() <= std::max(before, list.GetLimit()));
        break;
    }
    case 4: {
        // The remainder keeps the sign, so both values run from -69999 to 69999. That covers
        // negative requests and numbers beyond what uint16_t holds.
        const int32_t wanted = in.i32() % 70000;
        const int32_t highest = in.i32() % 70000;
        const auto free = list.FindFreeNumbers(wanted, highest);
        // For record types without numbers this branch is not instantiated, and only the call
        // itself is exercised.
        if constexpr (RecordTraits<R>::kNumbered) {
            std::set<uint16_t> used;
            for (int32_t i = 0; i < list.GetCount(); ++i)
                used.insert(GetField(&list.GetAt(i), RecordTraits<R>::kNumber));
            for (size_t i = 0; i < free.size(); ++i) {
                Check(free[i] >= 1 && free[i] <= highest && used.count(free[i]) == 0);
                // Strictly rising order also rules out duplicates.
                Check(i == 0 || free[i - 1] < free[i]);
            }
            // A negative request must yield an empty answer.
            Check(int32_t(free.size()) <= std::max(wanted, 0));
        }
        break;
    }
    case 5:
        // Small limits only: a list that appends itself doubles each time.
        (in.byte() & 1 ? list : other).SetLimit(in.byte() % 64);
        break;
    case 6: {
        // Half of the choices append the list to itself, so the source grows while it is being
        // read.
        const uint32_t r = list.Append(in.byte() & 1 ? list : other);
        Check(r == ABIF_OK || r == ABIF_ERR_LIMIT);
        break;
    }
    case 7:
        a.RemoveAll();
        Check(a.IsValid() && list.GetCount() == 0);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    CAbifData a, b;
    // Short lists keep each input quick; the operations do not depend on length.
    for (CAbifData* d : {&a, &b})
        d->ForEachList([](auto& l) { l.SetLimit(std::min(l.GetLimit(), 24)); });
    // Each round takes one byte for the operation and one for the record type, then whatever the
    // step reads. The cap of 100 bounds the time spent on long inputs.
    for (int steps = 0; !in.empty() && steps < 100; ++steps) {
        const uint8_t op = in.byte();
        switch (in.byte() % 9) {
        case 0:
            Step<CAbifMyFaxData>(in, op, a, b);
            break;
        case 1:
            Step<CAbifMyFaxGroupData>(in, op, a, b);
            break;
        case 2:
            Step<CAbifFaxData>(in, op, a, b);
            break;
        case 3:
            Step<CAbifFaxGroupData>(in, op, a, b);
            break;
        case 4:
            Step<CAbifEMailData>(in, op, a, b);
            break;
        case 5:
            Step<CAbifEMailGroupData>(in, op, a, b);
            break;
        case 6:
            Step<CAbifServerAddressData>(in, op, a, b);
            break;
        case 7:
            Step<CAbifEMailSubjectData>(in, op, a, b);
            break;
        default:
            Step<CAbifEMailBodyData>(in, op, a, b);
            break;
        }
    }
    return 0;
}
