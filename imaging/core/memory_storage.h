// Growable memory storages. A MemoryOutputStorage collects bytes in chunks of
// a fixed size that never move; any number of MemoryInputStorage readers share
// the same chunks without copying and see bytes written after they were made.
#pragma once

#include <vector>

#include "imaging/core/counted_ptr.h"
#include "imaging/core/storage.h"

// The chunk array shared by the memory storages. Byte p lives in chunk
// p / chunk_size at offset p % chunk_size.
class RstChunkedBytes {
public:
    // With initial bytes, `length` of them are copied into as many chunks as
    // they need (never more than `length` is read) and total becomes
    // `length`. When a chunk cannot be allocated, total covers what was copied.
    explicit RstChunkedBytes(int chunk_size, const void* initial = nullptr, int length = 0);
    ~RstChunkedBytes();
    RstChunkedBytes(const RstChunkedBytes&) = delete;
    RstChunkedBytes& operator=(const RstChunkedBytes&) = delete;

    // Appends a chunk; null (list unchanged) when it cannot be allocated.
    unsigned char* add_chunk();
    void clear();

    int chunk_size() const { return chunk_size_; }
    int total() const { return total_; }
    void raise_total(int position) {
        if (total_ < position) {
            total_ = position;
        }
    }
    int chunk_count() const { return int(chunks_.size()); }
    unsigned char* chunk(int index) const {
        return index < int(chunks_.size()) ? chunks_[size_t(index)] : nullptr;
    }

private:
    std::vector<unsigned char*> chunks_;
    int chunk_size_;
    int total_ = 0;
};

class MemoryOutputStorage : public OutputStorage {
public:
    explicit MemoryOutputStorage(int chunk_size = 8192);

    // Also true when the chunk array could not be made.
    bool fail() const override { return closed_ || !bytes_; }
    // Only marks the storage failed; the bytes stay readable and writable.
    void close() override { closed_ = true; }
    int put(int c) override;
    int write(const void* buf, int n) override;
    // Past the end, appends zero bytes.
    int skip(int n) override;
    int tell() override { return position_; }
    int size() override { return bytes_ ? bytes_->total() : 0; }
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    // A reader sharing the chunks; null when it cannot be allocated.
    InputStorage* create_input_storage() override;

    const RstCountedPtr<RstChunkedBytes>& bytes() const { return bytes_; }

private:
    unsigned char* chunk_for_position();

    int position_ = 0;
    bool closed_ = false;
    RstCountedPtr<RstChunkedBytes> bytes_;
};

class MemoryInputStorage : public InputStorage {
public:
    explicit MemoryInputStorage(const MemoryOutputStorage& source);
    explicit MemoryInputStorage(const RstCountedPtr<RstChunkedBytes>& bytes);

    bool fail() const override { return closed_ || !bytes_; }
    void close() override { closed_ = true; }
    int get() override;
    int read(void* buf, int n) override;
    int tell() override { return position_; }
    int move(int n) override;
    int size() override { return bytes_ ? bytes_->total() : 0; }
    bool to_begin() override;
    bool to_end() override;

private:
    int position_ = 0;
    bool closed_ = false;
    RstCountedPtr<RstChunkedBytes> bytes_;
};
