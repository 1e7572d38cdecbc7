// CCsvReader: the reading side of the library's CSV files, one pass over
// the bytes. The file is read in blocks into one buffer; a record is split
// there by a small quote state machine into fields that are spans of the
// buffer (a quoted field that holds doubled quotes or line breaks is a few
// spans), and a field is decoded from the file's code page only when it is
// asked for. The rules are the ones of CCSVFile (csv_file.h): a record is a
// line ended by LF or CR LF; a field that starts with a double quote runs
// to the next undoubled quote, may span lines (each break becomes CR LF)
// and keeps what follows its closing quote up to the next comma; a line
// that ends with a comma ends with one more, empty, field that is not
// counted; end of file inside a quoted field drops that record.
//
// A code page whose bytes for LF, CR, quote and comma may be part of a
// character (a stateful page) cannot be split as bytes: its lines are then
// decoded whole first, as text, and split after that.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "IFDLL/code_page.h"

namespace yarnstok {

class CCsvReader {
public:
    enum Encoding : int32_t { kNotSet = 0, kAnsi = 1, kUtf8 = 2, kUtf16LE = 3, kUtf16BE = 4 };

    CCsvReader() = default;
    ~CCsvReader();
    CCsvReader(const CCsvReader&) = delete;
    CCsvReader& operator=(const CCsvReader&) = delete;

    // Opens for reading and sets the encoding from the first bytes: EF BB BF
    // UTF-8 (read on behind the mark), FF FE or FE FF UTF-16 (refused:
    // ABIF_ERR_FAILED), anything else ANSI from the start. Returns 0,
    // ABIF_ERR_FAILED (also for an unknown ANSI code page), or the Windows
    // number of a failed open or read.
    uint32_t Open(const std::string& path);
    void Close();
    bool is_open() const { return fd_ >= 0 && (encoding_ == kAnsi || encoding_ == kUtf8); }
    int32_t encoding() const { return encoding_; }

    // The next line without its end, decoded; false at the end of the file.
    // A read error throws kv::winerror::FileError (so do the others).
    bool ReadLine(std::u16string& line);

    // Reads one record: the number of fields counted, or -1 when the file
    // has no further complete record.
    int32_t ReadRecord();
    // Where the record last read begins in the file; Seek to it reads that
    // record again. Seek takes only such offsets (or 0, or the one after
    // the mark).
    uint64_t record_offset() const { return record_offset_; }
    void Seek(uint64_t offset);
    // Frees the bytes held; the next read starts at offset from the file.
    void Release(uint64_t offset);

    // The fields of the record last read: the counted ones and a trailing
    // empty one behind a final comma.
    size_t field_count() const { return fields_.size(); }
    bool FieldIsEmpty(size_t i) const;
    // Field i decoded into out (replacing what it held).
    void Field(size_t i, std::u16string& out);
    std::u16string Field(size_t i);

private:
    // One stretch of a field's bytes, relative to the record's start; join
    // says what stands between it and the next stretch of the field.
    struct Span {
        size_t begin, end;
        char join;        // 0 none, '\n' a line break (CR LF), '"' a quote
        bool at_line_end; // the stretch ends where its line ends
    };
    struct FieldSpans {
        uint32_t first, count;
    };

    // The next line of the current record: its content (without LF and
    // one CR before it) as [line_begin_, line_end_) relative to the text
    // base; false at the end of the file.
    bool NextLine();
    // Makes at least one more byte available behind the data held, moving
    // the current record to the buffer's start or growing the buffer;
    // false at the end of the file.
    bool Fill();
    const char* Text() const { return transcode_ ? text_.data() : buf_.data() + record_; }
    [[noreturn]] void ThrowError(int error) const;

    int fd_ = -1;
    std::string name_;
    int32_t encoding_ = kNotSet;
    std::unique_ptr<CCodePage> page_;
    bool transcode_ = false; // lines decoded whole first (a stateful code page)

    std::vector<char> buf_; // file bytes from offset base_
    uint64_t base_ = 0;     // file offset of buf_[0]
    size_t size_ = 0;       // bytes held in buf_
    size_t record_ = 0;     // start of the current record in buf_
    size_t cursor_ = 0;     // next unread byte in buf_
    size_t scanned_ = 0;    // bytes after cursor_ already searched for LF
    size_t block_ = 0;      // the next read's size
    bool at_eof_ = false;
    uint64_t record_offset_ = 0;

    std::string text_; // the current record's lines as UTF-8 (transcode_ only)
    size_t line_begin_ = 0, line_end_ = 0;
    std::vector<Span> spans_;
    std::vector<FieldSpans> fields_;
    std::u16string line16_;
};

} // namespace yarnstok
