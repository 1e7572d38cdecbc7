/*
 * Splits a CSV file into records over one buffer and decodes a field when it is asked for. Open
 * picks the encoding and the first offset; ReadRecord then takes lines from NextLine, which pulls
 * blocks in through Fill, and stores each field as a run of spans. Spans count from the start of
 * the record, or of its decoded text, so Fill may move or replace the buffer in the middle of a
 * record. They describe the last record only, and the next read, Seek, Release or Close discards
 * them.
 */
#include "IFDLL/csv_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "IFDLL/include/yarnstok.h"
#include "IFDLL/utf16.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

// Reads grow from a small first block (a record looked up on its own) to
// large ones (a file read through), so both cost what they need.
constexpr size_t kSeekBlock = 4096;
constexpr size_t kFirstBlock = 64 * 1024;
constexpr size_t kLargestBlock = 1024 * 1024;

// pread until n bytes or the end of the file; -1 with errno on failure.
ssize_t ReadAt(int fd, char* to, size_t n, uint64_t offset) {
    size_t got = 0;
    // pread may deliver less than asked or be interrupted by a signal. Looping until the end of
    // the file means that a result of 0 for a nonzero n can only be the end, which Fill relies on.
    while (got < n) {
        const ssize_t r = ::pread(fd, to + got, n - got, off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        got += size_t(r);
    }
    return ssize_t(got);
}

// memchr over [from, from + n), null for n == 0 too.
const char* Find(const char* from, char c, size_t n) {
    return n == 0 ? nullptr : static_cast<const char*>(std::memchr(from, c, n));
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80)
            return false;
    return true;
}

} // namespace

CCsvReader::~CCsvReader() {
    Close();
}

void CCsvReader::Close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    encoding_ = kNotSet;
    buf_ = {};
    base_ = 0;
    size_ = record_ = cursor_ = scanned_ = 0;
    at_eof_ = false;
    spans_.clear();
    fields_.clear();
    text_.clear();
}

uint32_t CCsvReader::Open(const std::string& path) {
    Close();
    name_ = path;
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        return kv::winerror::FromErrno(errno);
    unsigned char head[3] = {0, 0, 0};
    const ssize_t n = ReadAt(fd_, reinterpret_cast<char*>(head), 3, 0);
    if (n < 0)
        return kv::winerror::FromErrno(errno ? errno : EIO);
    uint64_t start = 0;
    if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        encoding_ = kUtf8;
        start = 3;
    } else if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        encoding_ = kUtf16LE;
        // The descriptor stays open until Close, but is_open() is false for this encoding, so
        // ReadLine and ReadRecord return at once.
        return ABIF_ERR_FAILED;
    } else if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        encoding_ = kUtf16BE;
        return ABIF_ERR_FAILED;
    } else {
        encoding_ = kAnsi;
    }
    page_ = std::make_unique<CCodePage>(encoding_ == kUtf8 ? "UTF-8" : CsvCodePage());
    if (!page_->ok())
        return ABIF_ERR_FAILED;
    transcode_ = !page_->KeepsDelimitersApart();
    base_ = start;
    record_offset_ = start;
    block_ = kFirstBlock;
    return ABIF_OK;
}

void CCsvReader::ThrowError(int error) const {
    throw kv::winerror::FileError::FromErrno(error ? error : EIO, "read", name_);
}

void CCsvReader::Seek(uint64_t offset) {
    spans_.clear();
    fields_.clear();
    text_.clear();
    scanned_ = 0;
    // An offset within or just behind the held bytes only moves the cursor: with base_ 3 and size_
    // 1000 that is 3 to 1003. at_eof_ stays as it is, because the end of the buffer has not moved.
    if (offset >= base_ && offset <= base_ + size_) {
        cursor_ = record_ = size_t(offset - base_);
        return;
    }
    base_ = offset;
    size_ = record_ = cursor_ = 0;
    at_eof_ = false;
    block_ = kSeekBlock;
}

void CCsvReader::Release(uint64_t offset) {
    Seek(offset);
    // Swapping with an empty vector gives the memory back, which clear() would not do. The
    // positions are then reset here, since Seek may have kept them within the old buffer.
    std::vector<char>().swap(buf_);
    base_ = offset;
    size_ = record_ = cursor_ = 0;
    at_eof_ = false;
    block_ = kSeekBlock;
}

bool CCsvReader::Fill() {
    if (at_eof_ || fd_ < 0)
        return false;
    if (buf_.size() - size_ < block_ && record_ > 0) {
        // The bytes before the current record are done with.
        std::memmove(buf_.data(), buf_.data() + record_, size_ - record_);
        // base_ + size_ must remain the file offset of the next read, so what leaves the front is
        // added to one and taken from the other.
        base_ += record_;
        size_ -= record_;
        cursor_ -= record_;
        record_ = 0;
    }
    if (buf_.size() - size_ < block_) {
        // A record that fills the buffer makes it grow: with 64 KiB held and a 128 KiB block due,
        // the new size is the larger of 128 and 192 KiB.
        std::vector<char> bigger(std::max(buf_.size() * 2, size_ + block_));
        if (size_ > 0)
            std::memcpy(bigger.data(), buf_.data(), size_);
        buf_.swap(bigger);
    }
    const ssize_t n = ReadAt(fd_, buf_.data() + size_, block_, base_ + size_);
    if (n < 0)
        ThrowError(errno);
    if (n == 0) {
        at_eof_ = true;
        return false;
    }
    size_ += size_t(n);
    // After a seek outside the buffer the blocks run 4, 8, 16 KiB and so on, reaching 1 MiB after
    // eight reads.
    block_ = std::min(block_ * 2, kLargestBlock);
    return true;
}

bool CCsvReader::NextLine() {
    size_t start = cursor_ - record_; // relative: Fill may move the record
    size_t end = 0;
    for (;;) {
        const char* from = buf_.data() + cursor_ + scanned_;
        const size_t left = size_ - cursor_ - scanned_;
        const char* lf = Find(from, '\n', left);
        if (lf != nullptr) {
            const size_t at = size_t(lf - buf_.data());
            end = at;
            if (end > cursor_ && buf_[end - 1] == '\r')
                --end;
            cursor_ = at + 1;
            break;
        }
        // The count is relative to cursor_, so it still holds after Fill moves the data, and a
        // long line is not searched again from its start with each block.
        scanned_ = size_ - cursor_;
        if (!Fill()) {
            if (cursor_ == size_)
                return false; // no byte for this line
            end = size_;      // the last line has no end; a CR of it stays
            cursor_ = size_;
            break;
        }
    }
    scanned_ = 0;
    start += record_;
    if (!transcode_) {
        line_begin_ = start - record_;
        line_end_ = end - record_;
        return true;
    }
    line16_.clear();
    page_->DecodeAppend(std::string_view(buf_.data() + start, end - start), line16_, true);
    // Lines are appended, so spans of earlier lines of the same record keep their offsets. In
    // UTF-8 no byte of a multi-byte character can look like a comma or a quote.
    line_begin_ = text_.size();
    text_ += Utf16ToUtf8(line16_);
    line_end_ = text_.size();
    return true;
}

bool CCsvReader::ReadLine(std::u16string& line) {
    if (!is_open())
        return false;
    spans_.clear();
    fields_.clear();
    text_.clear();
    record_ = cursor_;
    record_offset_ = base_ + cursor_;
    if (!NextLine())
        return false;
    const std::string_view bytes(Text() + line_begin_, line_end_ - line_begin_);
    line.clear();
    if (transcode_)
        line = Utf8ToUtf16(bytes);
    else
        page_->DecodeAppend(bytes, line, true);
    return true;
}

// The line a,"b""c"d, returns 2 while field_count() is 3: the fields are a, then b"cd from three
// spans, then the empty one behind the last comma. A blank line returns 0 with no fields, unlike
// the -1 at the end of the file.
int32_t CCsvReader::ReadRecord() {
    spans_.clear();
    fields_.clear();
    text_.clear();
    if (!is_open())
        return -1;
    // From here on Fill may drop the bytes of the previous record.
    record_ = cursor_;
    record_offset_ = base_ + cursor_;
    if (!NextLine())
        return -1;
    int32_t count = 0;
    size_t pos = line_begin_;
    // The text from pos to the next comma (or the line's end) closes the
    // field; an empty rest after that comma is one more, empty, field.
    auto finish = [&](FieldSpans f) {
        const char* t = Text();
        const char* comma = Find(t + pos, ',', line_end_ - pos);
        const size_t end = comma ? size_t(comma - t) : line_end_;
        if (end > pos)
            spans_.push_back({pos, end, 0, comma == nullptr});
        f.count = uint32_t(spans_.size() - f.first);
        fields_.push_back(f);
        ++count;
        pos = comma ? end + 1 : line_end_;
        if (comma && pos == line_end_)
            fields_.push_back({uint32_t(spans_.size()), 0});
    };
    while (pos < line_end_) {
        FieldSpans f{uint32_t(spans_.size()), 0};
        if (Text()[pos] != '"') {
            finish(f);
            continue;
        }
        ++pos; // the opening quote
        for (;;) {
            // The pointer is fetched anew each round because NextLine may have moved the text.
            const char* t = Text();
            const char* q = Find(t + pos, '"', line_end_ - pos);
            if (q == nullptr) {
                // The span is stored before NextLine overwrites line_end_, and even when it has no
                // bytes, since its join carries the line break.
                spans_.push_back({pos, line_end_, '\n', true});
                if (!NextLine()) {
                    spans_.clear();
                    fields_.clear();
                    return -1; // the unfinished record is dropped
                }
                pos = line_begin_;
                continue;
            }
            const size_t quote = size_t(q - t);
            const bool doubled = quote + 1 < line_end_ && t[quote + 1] == '"';
            // An empty quoted field leaves no span, but a doubled quote always does, as its join
            // is the quote character.
            if (quote > pos || doubled)
                spans_.push_back({pos, quote, doubled ? '"' : '\0', false});
            pos = quote + 1;
            if (doubled) {
                ++pos;
                continue;
            }
            break;
        }
        finish(f);
    }
    return count;
}

bool CCsvReader::FieldIsEmpty(size_t i) const {
    const FieldSpans f = fields_[i];
    for (uint32_t k = 0; k < f.count; ++k) {
        const Span& s = spans_[f.first + k];
        // A line break or a quote counts as content even between empty stretches.
        if (s.end > s.begin || s.join != 0)
            return false;
    }
    return true;
}

void CCsvReader::Field(size_t i, std::u16string& out) {
    out.clear();
    const FieldSpans f = fields_[i];
    const char* t = Text();
    for (uint32_t k = 0; k < f.count; ++k) {
        const Span& s = spans_[f.first + k];
        const std::string_view bytes(t + s.begin, s.end - s.begin);
        // ASCII bytes are widened one by one, without a call to the decoder.
        if (IsAscii(bytes))
            out.append(bytes.begin(), bytes.end());
        else if (transcode_)
            out += Utf8ToUtf16(bytes);
        else
            page_->DecodeAppend(bytes, out, s.at_line_end);
        if (s.join == '\n')
            out += u"\r\n";
        else if (s.join == '"')
            out += u'"';
    }
}

std::u16string CCsvReader::Field(size_t i) {
    std::u16string out;
    Field(i, out);
    return out;
}

} // namespace yarnstok
