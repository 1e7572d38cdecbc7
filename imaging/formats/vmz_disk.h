// A temporary byte store of the Vmz writer: page data and thumbnail bitmaps
// collect here until the document hands them out. It lives in memory, or in
// a file when the writer is given a temporary folder. Such a file holds a
// scanned page, so it is private (0600), never follows a link, is never
// reused when it exists already, and is removed whenever the store closes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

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

private:
    std::string path_;
    int fd_ = -1;
    // Memory mode: one block, kept from page to page (a page's data is
    // written once and read once, so a reused block is neither copied
    // between chunks nor faulted in again).
    bool grow(int64_t size);
    bool memory_open_ = false;
    std::unique_ptr<unsigned char[]> memory_;
    int64_t capacity_ = 0;
    int64_t size_ = 0;
    int64_t read_at_ = 0;
    int room_ = 0; // the room append_room gave last, until commit
};
