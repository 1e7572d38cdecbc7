// CArray2: one typed list of packed records with a length limit and a flag
// that tells whether the list is in canonical order.
//
// Records are stored by value end to end. Every operation that adds records
// stops at the limit with ABIF_ERR_LIMIT, keeping what was added before, and
// clears the flag; Sort (and emptying) sets it. Growing may throw
// std::bad_alloc: the export layer decides what the caller sees.
#pragma once

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "IFDLL/abif_record_traits.h"

namespace yarnstok {

template <class R> class CArray2 {
    using Traits = RecordTraits<R>;

public:
    using Record = R;

    CArray2() = default;

    int32_t GetCount() const { return int32_t(records_.size()); }
    int32_t GetLimit() const { return limit_; }
    // A negative limit means no limit (INT32_MAX). A limit below the count
    // keeps the records; later additions fail.
    void SetLimit(int32_t limit) { limit_ = limit < 0 ? INT32_MAX : limit; }
    bool IsValid() const { return valid_; }

    const R& GetAt(int32_t index) const { return records_[size_t(index)]; }
    R& ElementAt(int32_t index) { return records_[size_t(index)]; }
    const R* GetData() const { return records_.data(); }
    bool IsFull() const { return GetCount() >= limit_; }

    // Empties the list and releases its storage; the list is then valid.
    void RemoveAll() {
        std::vector<R>().swap(records_);
        valid_ = true;
    }

    // Appends n records copied from records (end to end).
    uint32_t Add(int32_t n, const R* records) {
        if (records == nullptr)
            return ABIF_ERR_NULL_ARGUMENT;
        for (int32_t i = 0; i < n; ++i) {
            if (IsFull())
                return ABIF_ERR_LIMIT;
            AddOne(records[i]);
        }
        return ABIF_OK;
    }

    // Appends every record of other (other may be this list).
    uint32_t Append(const CArray2& other) {
        const int32_t n = other.GetCount();
        const R* from = other.records_.data();
        std::vector<R> self_copy;
        if (&other == this) {
            self_copy = records_;
            from = self_copy.data();
        }
        for (int32_t i = 0; i < n; ++i) {
            if (IsFull())
                return ABIF_ERR_LIMIT;
            AddOne(from[i]);
        }
        return ABIF_OK;
    }

    // Appends other's records under the lowest numbers that this list does not
    // use, up to the limit (and never above 65535, numbers being 16-bit).
    // Records without a number are appended unchanged.
    uint32_t AppendRenumbered(const CArray2& other) {
        if constexpr (!Traits::kNumbered) {
            return Append(other);
        } else {
            if (IsFull())
                return ABIF_ERR_LIMIT;
            const std::vector<R> from = other.records_;
            const int64_t room = int64_t(limit_) - GetCount();
            const int32_t wanted = int32_t(std::min<int64_t>(int64_t(from.size()), room));
            const std::vector<uint16_t> numbers =
                FindFreeNumbers(wanted, std::min<int32_t>(limit_, 65535));
            for (size_t i = 0; i < from.size(); ++i) {
                if (IsFull() || i >= numbers.size())
                    return ABIF_ERR_LIMIT;
                R copy = from[i];
                SetField(&copy, Traits::kNumber, numbers[i]);
                AddOne(copy);
            }
            return ABIF_OK;
        }
    }

    // The lowest numbers from 1 to highest (at most 65535) that no record of
    // the list uses, at most wanted of them, ascending. The list may be in any
    // order.
    std::vector<uint16_t> FindFreeNumbers(int32_t wanted, int32_t highest) const {
        std::vector<uint16_t> out;
        if constexpr (Traits::kNumbered) {
            highest = std::clamp(highest, 0, 65535);
            if (wanted <= 0 || highest == 0)
                return out;
            std::vector<bool> used(size_t(highest) + 1, false);
            for (const R& r : records_) {
                const uint16_t n = GetField(&r, Traits::kNumber);
                if (n <= highest)
                    used[n] = true;
            }
            for (int32_t n = 1; n <= highest && int32_t(out.size()) < wanted; ++n)
                if (!used[size_t(n)])
                    out.push_back(uint16_t(n));
        }
        return out;
    }

    // True when both lists are valid and hold equal records in the same order.
    bool IsEqual(const CArray2& other) const {
        if (!valid_ || !other.valid_ || records_.size() != other.records_.size())
            return false;
        for (size_t i = 0; i < records_.size(); ++i)
            if (CompareRecords(records_[i], other.records_[i]) != 0)
                return false;
        return true;
    }

    // Canonical order: group members ascending, then the records. Equal
    // records keep their relative order.
    void Sort() {
        if constexpr (Traits::kGroup) {
            for (R& r : records_) {
                std::vector<uint16_t> m = GetMembers(&r, Traits::kMembers);
                std::sort(m.begin(), m.end());
                SetMembersKeepingRest(r, m);
            }
        }
        std::stable_sort(records_.begin(), records_.end(),
                         [](const R& a, const R& b) { return CompareRecords(a, b) < 0; });
        valid_ = true;
    }

    // For the container's validated copy: the same records, ignoring the limit.
    void CopyFrom(const CArray2& other) {
        records_ = other.records_;
        limit_ = other.limit_;
        valid_ = other.valid_;
    }

private:
    void AddOne(const R& r) {
        records_.push_back(r);
        valid_ = false;
    }
    // Writes the counted members back, leaving the slots behind them as they were.
    static void SetMembersKeepingRest(R& r, const std::vector<uint16_t>& m) {
        for (size_t i = 0; i < m.size(); ++i)
            SetField(&r, U16Field{Traits::kMembers.offset + 2 * i}, m[i]);
    }

    std::vector<R> records_;
    int32_t limit_ = Traits::kDefaultLimit;
    bool valid_ = true;
};

} // namespace yarnstok
