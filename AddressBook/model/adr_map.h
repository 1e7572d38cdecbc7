// Owning containers of the address data.
//
// CAdrMap keys records by their 16-bit id. Stored ids are always 0 (a record
// whose id was never set) or inside their kind's range, so the map is a dense
// table over 0..MaxKey holding the records themselves: a lookup is one
// index, a whole-book walk touches each slot once, and copying a book costs
// the records' texts and one table per kind, no allocation per record. The
// table is allocated with the first record.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

template <class T, uint16_t MaxKey> class CAdrMap {
public:
    static constexpr uint16_t kMaxKey = MaxKey;

    CAdrMap() = default;
    CAdrMap(const CAdrMap&) = delete;
    CAdrMap& operator=(const CAdrMap&) = delete;

    // The record under key, or null. The pointer stays valid until that key
    // is stored again or deleted.
    T* Lookup(uint16_t key) const {
        if (!slots_ || key > MaxKey)
            return nullptr;
        std::optional<T>& slot = (*slots_)[key];
        return slot ? &*slot : nullptr;
    }

    // Stores rec under key, deleting what was there. A key outside the table
    // cannot hold a record of this kind: it is refused with the data model's
    // bad-argument integer.
    void SetAt(uint16_t key, T&& rec) {
        if (key > MaxKey)
            throw int(2);
        if (!slots_)
            slots_ = std::make_unique<Slots>();
        std::optional<T>& slot = (*slots_)[key];
        if (!slot)
            ++count_;
        slot.emplace(std::move(rec));
    }

    // Deletes the record under key, if any.
    void DeleteKey(uint16_t key) {
        if (slots_ && key <= MaxKey && (*slots_)[key]) {
            (*slots_)[key].reset();
            --count_;
        }
    }

    void DeleteAll() {
        slots_.reset();
        count_ = 0;
    }

    size_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }

private:
    using Slots = std::array<std::optional<T>, size_t(MaxKey) + 1>;
    std::unique_ptr<Slots> slots_;
    size_t count_ = 0;
};

// An owning array of pointers; a null element is allowed and owns nothing.
template <class T> class CAdrArray {
public:
    CAdrArray() = default;
    CAdrArray(const CAdrArray&) = delete;
    CAdrArray& operator=(const CAdrArray&) = delete;

    size_t GetSize() const { return items_.size(); }
    bool IsEmpty() const { return items_.empty(); }

    T* GetAt(size_t i) const {
        if (i >= items_.size())
            throw std::invalid_argument("CAdrArray index out of range");
        return items_[i].get();
    }
    T* operator[](size_t i) const { return GetAt(i); }

    void Add(std::unique_ptr<T> obj) { items_.push_back(std::move(obj)); }

    // Deletes the object at i and moves the later elements down.
    void RemoveAt(size_t i) {
        if (i >= items_.size())
            throw std::invalid_argument("CAdrArray index out of range");
        items_.erase(items_.begin() + std::ptrdiff_t(i));
    }

    // Replaces the object at i, deleting the old one.
    void SetAt(size_t i, std::unique_ptr<T> obj) {
        if (i >= items_.size())
            throw std::invalid_argument("CAdrArray index out of range");
        items_[i] = std::move(obj);
    }

    void DeleteAll() {
        items_.clear();
        items_.shrink_to_fit();
    }

    void Reserve(size_t n) { items_.reserve(n); }

private:
    std::vector<std::unique_ptr<T>> items_;
};
