// CUnicodeFile: a file of 16-bit units that is read in buffered pieces and
// written whole: WriteAll-style writers build the complete image in memory
// and Replace() puts it in place through a temporary file, so a crash or a
// full disk never leaves half a file.
//
// Share modes, as the library's openers expect them:
//   - a writer (modeReadWrite or modeWrite with shareDenyWrite) holds an
//     exclusive flock on the companion lock file "<file>.lock" and on the
//     file itself for as long as it is open; a second writer, in this or
//     another process, is refused with ERROR_SHARING_VIOLATION (32);
//   - a reader (shareDenyNone) takes no flock, so it works beside a writer.
// The range lock that the writers take while they put a new image in place
// is an exclusive OFD lock on the companion file, and readers hold a shared
// OFD lock on it while they read (ReadLock), so no reader meets a half-made
// replacement. flock and OFD locks are independent: a held Lock handle keeps
// out writers but not readers. The lock lives on the companion file because
// the file itself is replaced by a rename, which a lock on it would not
// survive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"

namespace yarnstok {

class CUnicodeFile {
public:
    // The framework's open flags that the library uses.
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        modeReadWrite = 0x0002,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        modeNoTruncate = 0x2000,
    };

    // How long a range lock waits for the other side before it gives up
    // with ERROR_LOCK_VIOLATION.
    static constexpr int kRangeLockWaitMs = 5000;

    CUnicodeFile() = default;
    CUnicodeFile(const CUnicodeFile&) = delete;
    CUnicodeFile& operator=(const CUnicodeFile&) = delete;
    virtual ~CUnicodeFile();

    // Opens path (UTF-8); throws CFileException.
    void Open(const std::string& path, uint32_t flags);
    // Reads from bytes instead of a file; Replace() then replaces them.
    void OpenMemory(std::vector<uint8_t> bytes);
    // Closes the file and releases its locks. Never throws.
    void Close() noexcept;
    void Abort() noexcept { Close(); }
    bool IsOpen() const { return fd_ >= 0 || memory_; }
    const std::string& GetFilePath() const { return path_; }

    uint64_t GetLength() const;
    void SeekToBegin();

    // Reads up to n bytes; fewer only at the end of the file.
    size_t Read(void* buffer, size_t n);
    // One little-endian unit; false (nothing read) when fewer than 2 bytes are left.
    bool ReadUnit(uint16_t& unit) {
        if (end_ - pos_ >= 2) {
            unit = uint16_t(buffer_[pos_] | buffer_[pos_ + 1] << 8);
            pos_ += 2;
            return true;
        }
        return ReadUnitSlow(unit);
    }

    // The bytes that Replace() will write.
    std::vector<uint8_t>& Image() { return image_; }
    void PutUnit(uint16_t unit) {
        image_.push_back(uint8_t(unit));
        image_.push_back(uint8_t(unit >> 8));
    }
    void PutBytes(const void* bytes, size_t n) {
        const uint8_t* b = static_cast<const uint8_t*>(bytes);
        image_.insert(image_.end(), b, b + n);
    }
    // Makes the image the file's whole content (temporary file, sync,
    // rename, under the range lock) and clears it; reading starts again
    // from the new content's beginning. Throws CFileException; the previous
    // content is then untouched.
    void Replace();
    // In memory: the present content.
    const std::vector<uint8_t>& MemoryContent() const { return buffer_; }

    virtual uint32_t ReadAll(CAbifData& data) = 0;
    virtual uint32_t WriteAll(const CAbifData& data) = 0;
    virtual uint32_t ReadHeader() = 0;
    virtual void WriteHeader() = 0;

    // A shared range lock for the life of the object (nothing in memory or
    // when the companion file cannot be opened).
    class ReadLock {
    public:
        explicit ReadLock(CUnicodeFile& file);
        ~ReadLock();
        ReadLock(const ReadLock&) = delete;
        ReadLock& operator=(const ReadLock&) = delete;

    private:
        CUnicodeFile& file_;
        bool held_ = false;
    };

private:
    bool ReadUnitSlow(uint16_t& unit);
    bool Fill();
    // Waits up to kRangeLockWaitMs for the range lock; throws on failure.
    void LockRange(bool exclusive);
    void UnlockRange() noexcept;
    [[noreturn]] void Fail(int error, const char* operation) const;

    std::string path_;
    uint32_t flags_ = 0;
    int fd_ = -1;
    int lock_fd_ = -1;
    bool memory_ = false;
    std::vector<uint8_t> buffer_;
    size_t pos_ = 0;
    size_t end_ = 0;
    std::vector<uint8_t> image_;
};

} // namespace yarnstok
