// CPabFile: the backup file as the backup and restore read and write it:
// lines of text in the system's 8-bit code page (UTF-8) between binary
// parts. A file opened to create is a new private (0600) file beside the
// target that replaces it only at Close, so a failure midway leaves the
// previous backup; it holds server passwords under a key anyone can know.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kv::paths {
class ReplacementFile;
}

namespace yarnstok {

class CPabFile {
public:
    enum OpenFlags : uint32_t {
        modeRead = 0x0000,
        modeWrite = 0x0001,
        shareDenyWrite = 0x0020,
        shareDenyNone = 0x0040,
        modeCreate = 0x1000,
        typeBinary = 0x8000,
    };
    // ReadString reads a line in pieces of this many bytes.
    static constexpr size_t kPiece = 128;

    CPabFile();
    ~CPabFile(); // an unfinished new file is removed
    CPabFile(const CPabFile&) = delete;
    CPabFile& operator=(const CPabFile&) = delete;

    // Throws CFileException.
    void Open(const std::string& path, uint32_t flags);
    // A created file replaces its target here. Throws CFileException.
    void Close();
    // Gives up: a created file is removed, the target left as it was.
    void Abort() noexcept;
    const std::string& GetFilePath() const { return path_; }

    void Write(const void* data, size_t n);
    // The text in the 8-bit code page, without a terminator.
    void WriteString(std::u16string_view text);

    // Up to n bytes; fewer only at the end of the file.
    size_t Read(void* data, size_t n);
    // The next line without its line feed (a carriage return before it
    // stays); false when the file ended before any byte. A line longer than
    // the line limit is not read further: LineTooLong() then tells.
    bool ReadString(std::u16string& line);
    void SetLineLimit(size_t bytes) { line_limit_ = bytes; }
    bool LineTooLong() const { return line_too_long_; }
    // Bytes between the read position and the end of the file.
    uint64_t BytesLeft() const;

private:
    std::string path_;
    FILE* in_ = nullptr;
    std::unique_ptr<kv::paths::ReplacementFile> out_;
    size_t line_limit_ = SIZE_MAX;
    bool line_too_long_ = false;
};

} // namespace yarnstok
