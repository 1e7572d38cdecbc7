/*
 * Keeps share numbers under one key space with two stores: keys below keep_base_ index an array
 * with a presence bit each, and higher keys index the keep list. Lookup reads both, SetAt writes
 * the array and AddKeep the list.
 */
#include "AddressBook/model/tbl_map.h"

CTblMap::CTblMap() {
    for (uint16_t id = 1; id <= kHighestId; ++id)
        present_.set(id);
}

bool CTblMap::Lookup(uint16_t key, uint16_t& value) const {
    if (key < keep_base_) {
        // A present key may hold 0, so the bit and not the value tells whether it exists.
        if (!present_.test(key))
            return false;
        value = values_[key];
        return true;
    }
    // With the base at 33, key 34 is keep_[1].
    const size_t k = size_t(key - keep_base_);
    if (k >= keep_.size())
        return false;
    value = keep_[k];
    return true;
}

void CTblMap::SetAt(uint16_t key, uint16_t value) {
    if (key >= keep_base_)
        return;
    values_[key] = value;
    present_.set(key);
}

void CTblMap::AddKeep(uint16_t share_number) {
    keep_.push_back(share_number);
}

void CTblMap::Copy(const CTblMap& source, CTblMap& target) {
    if (&source != &target)
        target = source;
}

bool CTblMap::IsEqual(const CTblMap& a, const CTblMap& b) {
    if (&a == &b)
        return true;
    if (a.GetCount() != b.GetCount() || a.highest_id_ != b.highest_id_ ||
        a.keep_base_ != b.keep_base_ || a.keep_.size() != b.keep_.size())
        return false;
    for (uint16_t key = 1; key <= a.highest_id_ && key < a.keep_base_; ++key) {
        uint16_t va = 0;
        uint16_t vb = 0;
        const bool ha = a.Lookup(key, va);
        const bool hb = b.Lookup(key, vb);
        if (ha != hb || (ha && va != vb))
            return false;
    }
    // Order counts: keep lists 4, 7 and 7, 4 are unequal.
    return a.keep_ == b.keep_;
}
