// Buffer decorators, so that readers and writers can move single bytes over
// unbuffered storages. Transfers of at least one buffer's size bypass the
// buffer.
//
// Positions in both buffers are those of the decorated storage: data[0] holds
// the byte at position `start`, and the bytes from start up to `end` are held
// (the window).
#pragma once

#include <cstdint>

#include "imaging/core/stream_decorator.h"

struct StreamBuffer {
    explicit StreamBuffer(int size);
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // False when the data could not be allocated.
    bool valid() const { return data_ != nullptr; }

    uint8_t* data_ = nullptr;
    int position_ = 0;
    int end_ = 0;
    int start_ = 0;
    int size_ = 0;
};

// Collects bytes and hands them to the decorated storage in blocks. While the
// window holds bytes the decorated storage stands at `start`; when it is empty
// the position is where it stands. Once a write-out fails (bytes were dropped),
// every later transfer fails too, so no output continues past a hole.
class OutputStorageBuffer : public StreamDecorator<OutputStorage>,
                            public Bufferable,
                            public StreamBuffer {
public:
    OutputStorageBuffer(OutputStorage* link, int size);
    // Writes out what it holds; a failure is recorded (-11), never thrown.
    ~OutputStorageBuffer() override;

    void close() override;
    int put(int c) override;
    int write(const void* buf, int n) override;
    // Inside the window only advances; beyond it writes out and skips on the
    // decorated storage, so that bytes already there stay intact and new ones
    // are zero.
    int skip(int n) override;
    int tell() override;
    // Without the bytes still buffered; see flush_and_size.
    int size() override { return link_->size(); }
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;
    // Writes out first, so that the input storage sees every byte.
    InputStorage* create_input_storage() override;
    bool unput() override { return move(-1) == -1; }
    virtual int flush_and_size();

    int buffer_size() const override { return size_; }
    int set_buffer_size(int n) override;
    bool flush() override;

    // True once a write-out lost bytes.
    bool write_failed() const { return failed_; }

private:
    // With the window empty, the position is where the decorated storage
    // stands: its owner may write to it between our writes (a PDF page's
    // objects go straight to the file between the creation of the page's
    // writer, whose buffer this is, and its first line).
    void follow_link();
    int add(const void* src, int n);

    int high_water_ = 0;
    bool failed_ = false;
};

class InputStreamBuffer : public StreamDecorator<InputStorage> {
public:
    explicit InputStreamBuffer(InputStorage* link) : StreamDecorator<InputStorage>(link) {}
};

// Reads ahead: the decorated storage stands at `end` while the window holds
// bytes and at the position when it is empty. Only close() puts it back at
// the logical position.
class MovableInputStreamBuffer : public InputStreamBuffer, public StreamBuffer, public Bufferable {
public:
    MovableInputStreamBuffer(InputStorage* link, int size);

    void close() override;
    int get() override;
    int read(void* buf, int n) override;
    int skip(int n) override { return take(nullptr, n); }
    int tell() override { return position_; }
    int move(int n) override;
    bool unget() override { return move(-1) == -1; }

    int buffer_size() const override { return size_; }
    int set_buffer_size(int n) override;
    // Compacts the unread bytes to the front and refills behind them.
    bool flush() override;

protected:
    // Copies (dst set) or skips n bytes.
    int take(uint8_t* dst, int n);
    int refill(uint8_t* dst, int n);
    // Moves the decorated storage by d relative to position; returns the new
    // position.
    int reposition(int d);
};

class InputStorageBuffer : public MovableInputStreamBuffer {
public:
    InputStorageBuffer(InputStorage* link, int size) : MovableInputStreamBuffer(link, size) {}

    bool to_begin() override;
    bool to_end() override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;
    bool eof() override { return InputStorage::eof(); }
};
