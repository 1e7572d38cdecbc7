// A memory storage that fills up: it takes `limit` bytes and fails every
// write past them, taking the part of a write that still fits. A sticky one
// fails every write once one failed, even where it would fit again after a
// seek back, as a disk that went away: how tests reach a writer's paths
// for a full or lost disk.
#pragma once

#include <algorithm>
#include <cstdint>

#include "imaging/core/memory_storage.h"

namespace kv::test {

class LimitedStorage : public MemoryOutputStorage {
public:
    explicit LimitedStorage(int limit, bool sticky = false) : limit_(limit), sticky_(sticky) {}

    int put(int c) override {
        uint8_t b = uint8_t(c);
        return write(&b, 1) == 1 ? b : -1;
    }
    int write(const void* buf, int n) override {
        const int room = std::max(0, limit_ - tell());
        if (failed_ || room < n) {
            failed_ = sticky_;
            return failed_ ? 0 : MemoryOutputStorage::write(buf, room);
        }
        return MemoryOutputStorage::write(buf, n);
    }

private:
    int limit_;
    bool sticky_;
    bool failed_ = false;
};

} // namespace kv::test
