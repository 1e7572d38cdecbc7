/*
 * Keeps one growing run of bytes either in a list of equal memory chunks or in a private file, as
 * set_path decides while the store is closed. Both modes share size_, the end of the data, and
 * read_at_, where a read without a position goes on. Data comes in through write, or in memory
 * mode through append_room followed by commit, which spares a copy. Closing forgets the data but
 * keeps the chunks and the path, so the store can be opened again at once.
 */
#include "imaging/formats/vmz_disk.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

VmzDisk::VmzDisk() = default;

VmzDisk::~VmzDisk() {
    close();
}

int VmzDisk::set_path(const char* path) {
    if (is_open()) {
        return -1;
    }
    const std::string p = path ? path : "";
    if (p.size() > kMaxPath) {
        return -2;
    }
    path_ = p;
    return 0;
}

int VmzDisk::open() {
    // Closing first also removes the store's own file; otherwise O_EXCL would refuse to create it
    // a second time.
    close();
    if (file_mode()) {
        fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        return fd_ >= 0 ? 0 : -1;
    }
    memory_open_ = true;
    return 0;
}

bool VmzDisk::grow(int64_t size) {
    // Memory grows by whole chunks: a size of 1048576 needs one, 1048577 needs two. Chunks gained
    // before a failure stay in the list for later use.
    while (capacity() < size) {
        std::unique_ptr<unsigned char[]> chunk(new (std::nothrow) unsigned char[size_t(kChunk)]);
        if (!chunk) {
            return false;
        }
        try {
            chunks_.push_back(std::move(chunk));
        } catch (const std::bad_alloc&) {
            return false;
        }
    }
    return true;
}

void VmzDisk::copy_in(int64_t at, const unsigned char* bytes, int64_t length) {
    while (length > 0) {
        // Each pass stops at a chunk's end: 10 bytes at 1048570 go as 6 into the first chunk and 4
        // to the start of the second.
        const int64_t offset = at % kChunk;
        const int64_t n = std::min(length, kChunk - offset);
        unsigned char* to = chunks_[size_t(at / kChunk)].get() + offset;
        if (bytes) {
            std::memcpy(to, bytes, size_t(n));
            bytes += n;
        } else {
            std::memset(to, 0, size_t(n));
        }
        at += n;
        length -= n;
    }
}

void VmzDisk::copy_out(int64_t at, unsigned char* bytes, int64_t length) const {
    while (length > 0) {
        const int64_t offset = at % kChunk;
        const int64_t n = std::min(length, kChunk - offset);
        std::memcpy(bytes, chunks_[size_t(at / kChunk)].get() + offset, size_t(n));
        bytes += n;
        at += n;
        length -= n;
    }
}

int VmzDisk::reset() {
    close();
    return open();
}

void VmzDisk::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        // Only a file this store created is open, so removing it is safe.
        ::unlink(path_.c_str());
    }
    memory_open_ = false;
    size_ = 0;
    read_at_ = 0;
    room_ = 0;
    room_spills_ = false;
}

int VmzDisk::close_and_delete() {
    // close removes the file already: it is never kept past the store.
    close();
    return file_mode() ? 0 : -1;
}

int VmzDisk::write(const void* data, int length, int64_t position) {
    // A write may move the end, and the room was placed at the old end, so an outstanding
    // append_room is void from here.
    room_ = 0;
    if (!data || length < 0 || !is_open()) {
        return -1;
    }
    const int64_t at = position < 0 ? size_ : position;
    if (at > INT_MAX - int64_t(length)) {
        return -1; // the memory store and the document's sizes are 32-bit
    }
    const auto* bytes = static_cast<const unsigned char*>(data);
    int done = 0;
    if (fd_ >= 0) {
        while (done < length) {
            const ssize_t n = ::pwrite(fd_, bytes + done, size_t(length - done), off_t(at + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // An error ends the loop with the bytes placed so far, so the caller gets a short
            // count and not -1.
            if (n <= 0) {
                break;
            }
            done += int(n);
        }
    } else {
        if (!grow(at + length)) {
            return 0;
        }
        // Reused chunks still hold an earlier page's bytes, so the gap has to be cleared
        // explicitly.
        if (at > size_) {
            // A write past the end leaves zeros before it, as a file does.
            copy_in(size_, nullptr, at - size_);
        }
        copy_in(at, bytes, length);
        done = length;
    }
    if (at + done > size_) {
        size_ = at + done;
    }
    return done;
}

unsigned char* VmzDisk::append_room(int length) {
    room_ = 0;
    if (!memory_open_ || fd_ >= 0 || length <= 0 || size_ > INT_MAX - int64_t(length) ||
        !grow(size_ + length)) {
        return nullptr;
    }
    const int64_t offset = size_ % kChunk;
    // With 1048000 bytes stored, room for 1000 would cross the chunk end at 1048576 and goes to
    // the spill buffer; room for 576 just fits in place.
    room_spills_ = offset + length > kChunk;
    if (room_spills_ && spill_capacity_ < length) {
        spill_.reset(new (std::nothrow) unsigned char[size_t(length)]);
        spill_capacity_ = spill_ ? length : 0;
        if (!spill_) {
            return nullptr;
        }
    }
    room_ = length;
    return room_spills_ ? spill_.get() : chunks_[size_t(size_ / kChunk)].get() + offset;
}

int VmzDisk::commit(int length) {
    if (length < 0 || length > room_ || !memory_open_) {
        room_ = 0;
        return -1;
    }
    room_ = 0;
    // Room inside a chunk already holds the caller's bytes where they belong, so then only the
    // size moves.
    if (room_spills_) {
        copy_in(size_, spill_.get(), length);
    }
    size_ += length;
    return length;
}

int VmzDisk::read(void* data, int length, int64_t position) {
    if (!data || length < 0 || !is_open()) {
        return -1;
    }
    // A given position also becomes the read position, so later reads without one continue after
    // these bytes.
    if (position >= 0) {
        read_at_ = position;
    }
    const int64_t left = size_ > read_at_ ? size_ - read_at_ : 0;
    const int want = int(left < length ? left : length);
    auto* bytes = static_cast<unsigned char*>(data);
    int done = 0;
    if (fd_ >= 0) {
        while (done < want) {
            const ssize_t n =
                ::pread(fd_, bytes + done, size_t(want - done), off_t(read_at_ + done));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return -1;
            }
            if (n == 0) {
                break;
            }
            done += int(n);
        }
    } else if (want > 0) {
        copy_out(read_at_, bytes, want);
        done = want;
    }
    read_at_ += done;
    return done;
}
