// File storages: buffered ones over a stdio stream and unbuffered ones over a
// file descriptor. Each owns its stream or descriptor; close() releases it
// early and the destructor releases it when still open.
//
// Write errors of the buffered output storage surface only when its stream is
// flushed or closed. Those failures are recorded on the status channel as -11
// (never thrown, since close runs on ending paths) and kept in io_failed(), so
// that a full disk never passes for a file that was written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

#include "imaging/core/storage.h"

struct FileBase {
    class file_open_error : public std::runtime_error {
    public:
        explicit file_open_error(const std::string& what) : std::runtime_error(what) {}
    };
};

// The stdio stream record of the buffered storages.
class PosixFile {
public:
    PosixFile() = default;
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;
    ~PosixFile();

    // fread of n bytes; a short read that is not the end of the file is
    // reported as -11 "PosixFile::read()".
    int read(void* buf, int n);
    // fclose when open; all fields back to 0. False when fclose failed.
    bool close();
    bool is_closed() const { return stream_ == nullptr; }

    FILE* stream_ = nullptr;
    int buffer_size_ = 0;
    int mode_ = 0; // 1 when opened for reading by open()
    // The stream's buffer when a size was set: glibc ignores the size given
    // with a null buffer and keeps its 4 KiB, so the storage brings its own.
    // Freed only after the stream that uses it is closed.
    std::unique_ptr<char[]> buffer_;
    // Where the stream stands and how long its data is, as far as this record
    // knows (-1: ask the stream). Writers and readers ask for both around
    // every line; asking stdio costs a seek, which also throws its buffer
    // away, and a seek to the end costs an fstat besides.
    int64_t position_ = -1;
    int64_t size_ = -1;

    // The position, from the record or else from the stream; -1 on failure.
    int64_t position();
    // The size: the file's on disk, or further where written bytes still sit
    // in the stream buffer; -1 on failure.
    int64_t data_size();
    // One seek to `target` from the start, skipped when the stream stands
    // there already. False when the seek failed.
    bool seek_to(int64_t target);
    // A relative move clamped to [0, size]: the distance moved.
    int move_by(int n);
    // Counts `n` bytes transferred at the position (`n` < 0: unknown).
    void advanced(int64_t n, bool extends);
    void forget_position() { position_ = size_ = -1; }
};

template <class File> class PosixStorage : public File {};

// The descriptor record of the unbuffered storages.
class PosixLowLevelIO {
public:
    PosixLowLevelIO() = default;
    PosixLowLevelIO(const PosixLowLevelIO&) = delete;
    PosixLowLevelIO& operator=(const PosixLowLevelIO&) = delete;
    ~PosixLowLevelIO();

    // read() until n bytes arrived or the end; -1 from the system is reported
    // as -11 "PosixLowLevelIO::read()". Returns the bytes read.
    int read(void* buf, int n);
    // Returns the close result, or -1 when nothing was open.
    int close();

    int fd_ = -1;
};

class PosixLowLevelFile : public PosixLowLevelIO {};

class BufferedFileOutputStorage : public OutputStorage,
                                  public Bufferable,
                                  public PosixStorage<PosixFile>,
                                  public Namable {
public:
    // Takes the stream over: the caller must not close it afterwards.
    explicit BufferedFileOutputStorage(FILE* stream);
    ~BufferedFileOutputStorage() override;

    bool fail() const override { return stream_ == nullptr; }
    void close() override;
    int put(int c) override;
    int write(const void* buf, int n) override;
    int skip(int n) override;
    int tell() override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    // One seek to the place (at most the end), without going to the start first.
    int seek_from_begin(int n) override;
    InputStorage* create_input_storage() override;

    int buffer_size() const override { return buffer_size_; }
    int set_buffer_size(int n) override;
    bool flush() override;

    std::string name() const override { return name_; }

    // True once a flush or close of the stream failed, or the stream's error
    // indicator is set (a write-out that failed inside stdio).
    bool io_failed() const override { return io_failed_ || (stream_ && ferror(stream_)); }

private:
    std::string name_;
    bool io_failed_ = false;
};

class BufferedFileInputStorage : public InputStorage,
                                 public PosixStorage<PosixFile>,
                                 public Bufferable,
                                 public Namable {
public:
    // The buffer size is applied once open() succeeds.
    explicit BufferedFileInputStorage(int buffer_size = 0);
    ~BufferedFileInputStorage() override;

    bool open(const std::string& name);

    bool fail() const override { return stream_ == nullptr; }
    void close() override;
    int get() override;
    int read(void* buf, int n) override;
    int tell() override;
    int move(int n) override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;
    // One seek to the place (clamped to the data), none when the stream stands there.
    int seek_from_begin(int n) override;

    int buffer_size() const override { return buffer_size_; }
    int set_buffer_size(int n) override;
    // Fills the stream buffer ahead of the position without moving it.
    bool flush() override;

    std::string name() const override { return name_; }

private:
    int wanted_buffer_size_ = 0;
    std::string name_;
};

class FileOutputStorage : public OutputStorage,
                          public PosixStorage<PosixLowLevelFile>,
                          public Namable {
public:
    // Opens (creating or truncating) the path; throws FileBase::file_open_error
    // when it cannot.
    explicit FileOutputStorage(const char* path);
    explicit FileOutputStorage(const std::string& path);
    ~FileOutputStorage() override;

    bool open(const std::string& path);

    bool fail() const override { return fd_ == -1; }
    void close() override;
    int put(int c) override;
    int write(const void* buf, int n) override;
    int skip(int n) override;
    int tell() override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;
    int move(int n) override;
    InputStorage* create_input_storage() override;

    std::string name() const override { return name_; }

private:
    std::string name_;
};

class FileInputStorage : public PosixStorage<PosixLowLevelFile>,
                         public InputStorage,
                         public Namable {
public:
    FileInputStorage() = default;
    ~FileInputStorage() override;

    bool open(const std::string& name);

    bool fail() const override { return fd_ == -1; }
    void close() override;
    int get() override;
    int read(void* buf, int n) override;
    int tell() override;
    int move(int n) override;
    int size() override;
    bool to_begin() override;
    bool to_end() override;
    int seek_from_begin(int n) override;
    int seek_from_end(int n) override;

    std::string name() const override { return name_; }

private:
    std::string name_;
};
