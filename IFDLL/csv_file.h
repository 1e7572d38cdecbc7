// CCSVFile: a comma-separated file read and written record by record.
//
// A record is one line (LF or CR LF when read, CR LF when written); fields
// are split at commas; a field that starts with a double quote runs to the
// next undoubled quote, may span lines (each break inside becomes CR LF) and
// keeps what follows its closing quote up to the next comma. The bytes are
// the ANSI code page (CsvCodePage(), encoding 1) or UTF-8 behind its
// byte-order mark (encoding 2); UTF-16 files are recognised by their mark
// and refused.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "IFDLL/code_page.h"
#include "IFDLL/csv_reader.h"

namespace yarnstok {

class CCSVFile {
public:
    enum Encoding : int32_t { kNotSet = 0, kAnsi = 1, kUtf8 = 2, kUtf16LE = 3, kUtf16BE = 4 };
    // ReadRecord and WriteRecord report a memory failure with this value.
    static constexpr int32_t kNoMemory = INT32_MIN; // 0x80000000

    CCSVFile() = default;
    ~CCSVFile();
    CCSVFile(const CCSVFile&) = delete;
    CCSVFile& operator=(const CCSVFile&) = delete;

    // Opens for reading and sets the encoding from the first bytes: EF BB BF
    // UTF-8 (read on behind the mark), FF FE or FE FF UTF-16 (the file is
    // then refused: ABIF_ERR_FAILED), anything else ANSI from the start.
    // Returns 0, ABIF_ERR_FAILED, or the Windows number of a failed open.
    uint32_t OpenForReading(const std::string& path);
    // Takes an open stream for writing (encoding ANSI); the caller keeps
    // ownership of stream and closes it after this object.
    void AttachForWriting(std::FILE* stream, std::string name);
    void Close();

    // The next line without its end, in UTF-16; false at the end of the file
    // or when the encoding is neither ANSI nor UTF-8. A read error throws
    // kv::winerror::FileError.
    bool ReadString(std::u16string& line);
    // Writes text in the file's encoding, no terminator; a write error throws
    // kv::winerror::FileError.
    void WriteString(std::u16string_view text);

    // Empties fields and reads one record into it: the number of fields
    // counted, -1 when there is no further (complete) record, kNoMemory.
    int32_t ReadRecord(std::vector<std::u16string>& fields);
    // Writes the fields as one record; the number written, or kNoMemory.
    int32_t WriteRecord(const std::vector<std::u16string>& fields);

    int32_t m_nEncoding = kNotSet;

private:
    CCodePage& Page();
    [[noreturn]] void ThrowError(int error, const char* operation) const;

    std::FILE* file_ = nullptr; // the stream written to (not owned)
    std::string name_;
    std::unique_ptr<CCodePage> page_;
    CCsvReader reader_;
};

} // namespace yarnstok
