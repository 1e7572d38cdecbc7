// A temporary byte store of the Vmz writer: page data and thumbnail bitmaps
// collect here until the document hands them out. It lives in memory, or in
// a file when the writer is given a temporary folder. Such a file holds a
// scanned page, so it is private (0600), never follows a link, is never
// reused when it exists already, and is removed whenever the store closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class VmzDisk {
public:
    static constexpr size_t kMaxPath = 1024;

    VmzDisk();
    virtual ~VmzDisk();
    VmzDisk(const VmzDisk&) = delete;
    VmzDisk& operator=(const VmzDisk&) = delete;

    // A path switches the store to file mode, none (null or empty) to
    // memory mode: 0, or -2 for a path longer than kMaxPath. The store must
    // be closed.
    int set_path(const char* path);
    // Opens an empty store: 0, or -1 (the file exists or cannot be made, or
    // memory is short).
    int open();
    // close, then open.
    int reset();
    // Closes the store, removing its file; size and position become 0.
    void close();
    // close; -1 without a path (memory mode), where there is no file.
    int close_and_delete();

    // Writes at `position`, or appends when it is negative: the bytes
    // written, -1 for no data, a negative length or a closed store.
    int write(const void* data, int length, int64_t position = -1);
    // Reads at most `length` bytes from `position` (or from the read
    // position when it is negative), never beyond the size: the count, 0 at
    // the end, -1 for a bad argument or a closed store.
    int read(void* data, int length, int64_t position = -1);
    void rewind() { read_at_ = 0; }
    // Memory mode: room for `length` more bytes at the end, which the caller
    // fills and then appends with commit(), so that they are not copied in;
    // null in file mode, for a closed store or a bad length, or when memory
    // is short. Any other call in between may move the room.
    unsigned char* append_room(int length);
    // Appends the first `length` bytes of the room append_room gave: the
    // count, or -1 when they pass that room.
    int commit(int length);

    bool is_open() const { return fd_ >= 0 || memory_open_; }
    bool file_mode() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    int64_t size() const { return size_; }
    // Memory mode: the bytes of memory the store holds for its data.
    int64_t capacity() const { return int64_t(chunks_.size()) * kChunk; }

private:
    std::string path_;
    int fd_ = -1;
    // Memory mode: equal chunks, kept from page to page (a page's data is
    // written once and read once, so reused chunks are not faulted in
    // again). A coded page is as large as tens of megabytes, and beside the
    // page itself: a store grown as one block, doubled and copied, would
    // hold up to twice it, and three times while it copies.
    static constexpr int64_t kChunk = int64_t{1} << 20;
    bool grow(int64_t size);
    void copy_in(int64_t at, const unsigned char* bytes, int64_t length);
    void copy_out(int64_t at, unsigned char* bytes, int64_t length) const;
    bool memory_open_ = false;
    std::vector<std::unique_ptr<unsigned char[]>> chunks_;
    // The room append_room gives where it would cross into the next chunk:
    // commit copies it in.
    std::unique_ptr<unsigned char[]> spill_;
    int spill_capacity_ = 0;
    bool room_spills_ = false;
    int64_t size_ = 0;
    int64_t read_at_ = 0;
    int room_ = 0; // the room append_room gave last, until commit
};
