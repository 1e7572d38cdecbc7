// A snapshot's share table: which share record (its 1-based place in the
// history's share list) belongs to each server entry, and the keep list of
// share records whose entry was deleted while the folder stays shared.
//
// Keys 1..32 (server ids) all exist from construction with the value 0; the
// keep list follows from the key keep base on. Keys below the keep base are
// a dense table, the keep list a vector.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <vector>

class CTblMap {
public:
    static constexpr uint16_t kHighestId = 32;
    static constexpr uint16_t kKeepBase = 33;

    CTblMap();

    // Share number of a key below the keep base or of a keep-list key; false
    // when the table has no such key.
    bool Lookup(uint16_t key, uint16_t& value) const;
    // Sets a key below the keep base (creating it when absent). Keep-list
    // keys are set only through AddKeep; other keys are ignored.
    void SetAt(uint16_t key, uint16_t value);
    // Appends a share number to the keep list.
    void AddKeep(uint16_t share_number);

    uint16_t GetHighestId() const { return highest_id_; }
    uint16_t GetKeepBase() const { return keep_base_; }
    uint16_t GetKeepCount() const { return uint16_t(keep_.size()); }
    uint16_t GetKeep(uint16_t k) const { return keep_.at(k); }
    // Number of keys held.
    size_t GetCount() const { return present_.count() + keep_.size(); }

    static void Copy(const CTblMap& source, CTblMap& target);
    static bool IsEqual(const CTblMap& a, const CTblMap& b);

private:
    uint16_t highest_id_ = kHighestId;
    uint16_t keep_base_ = kKeepBase;
    std::array<uint16_t, kKeepBase> values_{};
    std::bitset<kKeepBase> present_;
    std::vector<uint16_t> keep_;
};
