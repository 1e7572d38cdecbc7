#include "IFDLL/csv_file.h"

#include <cerrno>
#include <new>

#include "IFDLL/include/yarnstok.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

constexpr size_t kPiece = 128; // the line reader's step

std::u16string QuoteField(const std::u16string& f) {
    if (f.find_first_of(u"\",\r\n") == std::u16string::npos)
        return f;
    std::u16string out = u"\"";
    for (size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == u'"') {
            out += u"\"\"";
        } else if (c == u'\r') {
            out += u'\n';
            if (i + 1 < f.size() && f[i + 1] == u'\n')
                ++i; // CR LF is written as one LF
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

} // namespace

CCSVFile::~CCSVFile() {
    Close();
}

void CCSVFile::Close() {
    if (file_ != nullptr && owns_file_)
        std::fclose(file_);
    file_ = nullptr;
    owns_file_ = false;
}

uint32_t CCSVFile::OpenForReading(const std::string& path) {
    Close();
    name_ = path;
    m_nEncoding = kNotSet;
    file_ = std::fopen(path.c_str(), "rb");
    if (file_ == nullptr)
        return kv::winerror::FromErrno(errno);
    owns_file_ = true;
    unsigned char head[3] = {0, 0, 0};
    const size_t n = std::fread(head, 1, 3, file_);
    if (n < 3 && std::ferror(file_))
        return kv::winerror::FromErrno(errno ? errno : EIO);
    if (n == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) {
        m_nEncoding = kUtf8;
        return ABIF_OK;
    }
    if (n >= 2 && head[0] == 0xFF && head[1] == 0xFE) {
        m_nEncoding = kUtf16LE;
        return ABIF_ERR_FAILED;
    }
    if (n >= 2 && head[0] == 0xFE && head[1] == 0xFF) {
        m_nEncoding = kUtf16BE;
        return ABIF_ERR_FAILED;
    }
    std::rewind(file_);
    m_nEncoding = kAnsi;
    return Page().ok() ? ABIF_OK : ABIF_ERR_FAILED;
}

void CCSVFile::AttachForWriting(std::FILE* stream, std::string name) {
    Close();
    file_ = stream;
    owns_file_ = false;
    name_ = std::move(name);
    m_nEncoding = kAnsi;
}

CCodePage& CCSVFile::Page() {
    if (!page_)
        page_ = std::make_unique<CCodePage>(m_nEncoding == kUtf8 ? "UTF-8" : CsvCodePage());
    return *page_;
}

void CCSVFile::ThrowError(int error, const char* operation) const {
    throw kv::winerror::FileError::FromErrno(error ? error : EIO, operation, name_);
}

bool CCSVFile::ReadString(std::u16string& line) {
    if ((m_nEncoding != kAnsi && m_nEncoding != kUtf8) || file_ == nullptr)
        return false;
    line_.clear();
    // Pieces of up to 128 bytes until the line's LF; a line has no limit.
    for (;;) {
        const size_t start = line_.size();
        line_.resize(start + kPiece);
        size_t got = 0;
        int c = 0;
        while (got < kPiece && (c = getc_unlocked(file_)) != EOF) {
            line_[start + got++] = char(c);
            if (c == '\n')
                break;
        }
        line_.resize(start + got);
        if (c == EOF && std::ferror(file_)) {
            const int error = errno;
            std::clearerr(file_);
            ThrowError(error, "read");
        }
        if (c == '\n' || c == EOF)
            break;
    }
    if (line_.empty())
        return false; // the end of the file: no byte for this line
    if (line_.back() == '\n') {
        line_.pop_back();
        if (!line_.empty() && line_.back() == '\r')
            line_.pop_back();
    }
    line = Page().Decode(line_);
    return true;
}

void CCSVFile::WriteString(std::u16string_view text) {
    if ((m_nEncoding != kAnsi && m_nEncoding != kUtf8) || file_ == nullptr)
        return;
    const std::string bytes = Page().Encode(text);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        ThrowError(errno, "write");
}

int32_t CCSVFile::ReadRecord(std::vector<std::u16string>& fields) {
    try {
        fields.clear();
        std::u16string line;
        if (!ReadString(line))
            return -1;
        int32_t count = 0;
        size_t pos = 0; // the rest of the line starts here
        // Takes the text up to the next comma into field and counts it; an
        // empty rest after that comma stands for one more, empty, field.
        auto finish = [&](std::u16string field) {
            const size_t comma = line.find(u',', pos);
            const size_t end = comma == std::u16string::npos ? line.size() : comma;
            field.append(line, pos, end - pos);
            fields.push_back(std::move(field));
            ++count;
            pos = comma == std::u16string::npos ? line.size() : comma + 1;
            if (comma != std::u16string::npos && pos == line.size())
                fields.emplace_back();
        };
        while (pos < line.size()) {
            if (line[pos] != u'"') {
                finish({});
                continue;
            }
            std::u16string field;
            ++pos; // the opening quote
            for (;;) {
                const size_t quote = line.find(u'"', pos);
                if (quote == std::u16string::npos) {
                    field.append(line, pos);
                    field += u"\r\n";
                    if (!ReadString(line))
                        return -1; // the unfinished record is dropped
                    pos = 0;
                    continue;
                }
                field.append(line, pos, quote - pos);
                pos = quote + 1;
                if (pos < line.size() && line[pos] == u'"') {
                    field += u'"';
                    ++pos;
                    continue;
                }
                break;
            }
            finish(std::move(field));
        }
        return count;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

int32_t CCSVFile::WriteRecord(const std::vector<std::u16string>& fields) {
    try {
        int32_t written = 0;
        for (size_t i = 0; i < fields.size(); ++i) {
            WriteString(QuoteField(fields[i]));
            if (i + 1 < fields.size())
                WriteString(u",");
            ++written;
        }
        WriteString(u"\r\n");
        return written;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

} // namespace yarnstok
