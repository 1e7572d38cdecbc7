/*
 * Keeps a growing byte array in equal chunks and gives writers and readers their own positions
 * over it. A writer finds or appends the chunk under its position, copies bytes in and raises the
 * shared total. Readers hold a counted pointer to the same array and compare their position with
 * the current total at each call, so bytes written later become readable without any notice.
 * Position and closed flag belong to each storage; chunks and total are shared.
 */
#include "imaging/core/memory_storage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// The sum is taken in 64 bits because position + n can leave the range of int. The result is the
// signed distance really moved: with total 10 and position 8, n = 5 stops at 10 and returns 2, n =
// -20 stops at 0 and returns -8.
int clamped_move(int& position, int total, int n) {
    int64_t target = int64_t(position) + n;
    if (target < 0) {
        target = 0;
    }
    if (target > total) {
        target = total;
    }
    int moved = int(target) - position;
    position = int(target);
    return moved;
}

} // namespace

// --- RstChunkedBytes -------------------------------------------------------------

RstChunkedBytes::RstChunkedBytes(int chunk_size, const void* initial, int length)
    : chunk_size_(chunk_size > 0 ? chunk_size : 8192) {
    if (!initial || length <= 0) {
        return;
    }
    const auto* src = static_cast<const unsigned char*>(initial);
    int copied = 0;
    while (copied < length) {
        unsigned char* chunk = add_chunk();
        if (!chunk) {
            break;
        }
        // The last chunk may be filled only in part: 20000 bytes in chunks of 8192 go in as 8192,
        // 8192 and 3616.
        int n = length - copied < chunk_size_ ? length - copied : chunk_size_;
        std::memcpy(chunk, src + copied, size_t(n));
        copied += n;
    }
    total_ = copied;
}

RstChunkedBytes::~RstChunkedBytes() {
    clear();
}

unsigned char* RstChunkedBytes::add_chunk() {
    auto* chunk = static_cast<unsigned char*>(std::malloc(size_t(chunk_size_)));
    if (!chunk) {
        return nullptr;
    }
    try {
        chunks_.push_back(chunk);
    } catch (const std::bad_alloc&) {
        // The list does not hold the chunk yet, so clear() would not find it and it has to be
        // freed here.
        std::free(chunk);
        return nullptr;
    }
    return chunk;
}

void RstChunkedBytes::clear() {
    for (unsigned char* chunk : chunks_) {
        std::free(chunk);
    }
    // The swap gives back the list's own memory as well and leaves no freed pointers behind, so a
    // second clear(), such as the destructor's, has nothing to free.
    std::vector<unsigned char*>().swap(chunks_);
    total_ = 0;
}

// --- MemoryOutputStorage -----------------------------------------------------------

MemoryOutputStorage::MemoryOutputStorage(int chunk_size)
    : bytes_(new (std::nothrow) RstChunkedBytes(chunk_size)) {
    if (bytes_ && bytes_.use_count() == 0) {
        // The counter could not be allocated: an array nobody would free.
        delete bytes_.get();
        bytes_ = RstCountedPtr<RstChunkedBytes>();
    }
}

// Dereferences bytes_, so callers test it first. With chunks of 8192, position 8191 is still in
// chunk 0, while 8192 asks for chunk 1 and appends it if needed.
unsigned char* MemoryOutputStorage::chunk_for_position() {
    int index = position_ / bytes_->chunk_size();
    if (unsigned char* chunk = bytes_->chunk(index)) {
        return chunk;
    }
    // Positions never pass total, so the missing chunk is always the next one.
    return bytes_->add_chunk();
}

int MemoryOutputStorage::put(int c) {
    // At INT32_MAX the increment below would overflow the position.
    if (!bytes_ || position_ == INT32_MAX) {
        return -1;
    }
    unsigned char* chunk = chunk_for_position();
    if (!chunk) {
        return -1;
    }
    chunk[position_ % bytes_->chunk_size()] = static_cast<unsigned char>(c);
    ++position_;
    bytes_->raise_total(position_);
    // The mask keeps the result within 0..255, so a stored 0xFF is not mistaken for the -1 of a
    // failure.
    return c & 0xFF;
}

int MemoryOutputStorage::write(const void* buf, int n) {
    if (n <= 0 || !bytes_) {
        return 0;
    }
    // Shortens the request so that the position ends at INT32_MAX at most; a writer already there
    // gets n = 0 and writes nothing.
    if (int64_t(position_) + n > INT32_MAX) {
        n = INT32_MAX - position_;
    }
    const auto* src = static_cast<const unsigned char*>(buf);
    int cs = bytes_->chunk_size();
    int done = 0;
    while (done < n) {
        unsigned char* chunk = chunk_for_position();
        if (!chunk) {
            break;
        }
        int offset = position_ % cs;
        // Each pass stops at the end of the chunk or of the request, whichever comes first: with
        // chunks of 8, position 6 and n = 5, it copies 2 bytes and then 3.
        int k = n - done < cs - offset ? n - done : cs - offset;
        std::memcpy(chunk + offset, src + done, size_t(k));
        done += k;
        position_ += k;
        // Raised after each piece, so that bytes already copied count even if the next chunk
        // cannot be allocated.
        bytes_->raise_total(position_);
    }
    return done;
}

int MemoryOutputStorage::skip(int n) {
    if (n <= 0) {
        return 0;
    }
    // Bytes that exist are stepped over unchanged, and put() adds zeros for the rest: with total
    // 10 and position 8, skip(5) moves 2 and appends 3.
    int covered = move(n);
    while (covered < n && put(0) != -1) {
        ++covered;
    }
    return covered;
}

bool MemoryOutputStorage::to_begin() {
    position_ = 0;
    return true;
}

bool MemoryOutputStorage::to_end() {
    position_ = size();
    return true;
}

int MemoryOutputStorage::move(int n) {
    return clamped_move(position_, size(), n);
}

InputStorage* MemoryOutputStorage::create_input_storage() {
    if (!bytes_) {
        return nullptr;
    }
    return new (std::nothrow) MemoryInputStorage(*this);
}

// --- MemoryInputStorage -------------------------------------------------------------

MemoryInputStorage::MemoryInputStorage(const MemoryOutputStorage& source)
    : bytes_(source.bytes()) {}

MemoryInputStorage::MemoryInputStorage(const RstCountedPtr<RstChunkedBytes>& bytes)
    : bytes_(bytes) {}

int MemoryInputStorage::get() {
    // A position below the total has a chunk behind it, so the lookup below needs no null test.
    // The -1 is not final: get() delivers again once the writer has raised the total.
    if (!bytes_ || position_ >= bytes_->total()) {
        return -1;
    }
    int cs = bytes_->chunk_size();
    int byte = bytes_->chunk(position_ / cs)[position_ % cs];
    ++position_;
    return byte;
}

int MemoryInputStorage::read(void* buf, int n) {
    if (n <= 0 || !bytes_ || position_ >= bytes_->total()) {
        return 0;
    }
    int left = bytes_->total() - position_;
    if (n > left) {
        n = left;
    }
    auto* dst = static_cast<unsigned char*>(buf);
    int cs = bytes_->chunk_size();
    int done = 0;
    while (done < n) {
        int offset = position_ % cs;
        int k = n - done < cs - offset ? n - done : cs - offset;
        std::memcpy(dst + done, bytes_->chunk(position_ / cs) + offset, size_t(k));
        done += k;
        position_ += k;
    }
    return done;
}

int MemoryInputStorage::move(int n) {
    return clamped_move(position_, size(), n);
}

bool MemoryInputStorage::to_begin() {
    position_ = 0;
    return true;
}

bool MemoryInputStorage::to_end() {
    position_ = size();
    return true;
}
