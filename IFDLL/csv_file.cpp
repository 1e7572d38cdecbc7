/*
 * Reads and writes CSV records by two separate routes: reading is passed on to reader_, writing
 * goes to a stream borrowed from the caller. A record to be written is quoted field by field,
 * encoded by Page() and sent out by WriteString. OpenForReading or AttachForWriting must come
 * first; both drop the previous source and set m_nEncoding, which the read and write methods test.
 */
#include "IFDLL/csv_file.h"

#include <cerrno>
#include <new>

#include "IFDLL/include/yarnstok.h"
#include "platform/winerror/winerror.h"

namespace yarnstok {

namespace {

std::u16string QuoteField(const std::u16string& f) {
    // A field without a quote, comma or line break goes out bare; a"b,c becomes "a""b,c".
    if (f.find_first_of(u"\",\r\n") == std::u16string::npos)
        return f;
    std::u16string out = u"\"";
    for (size_t i = 0; i < f.size(); ++i) {
        const char16_t c = f[i];
        if (c == u'"') {
            out += u"\"\"";
        } else if (c == u'\r') {
            // Line breaks inside a field come out as LF, so CR LF marks only the end of a record.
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
    reader_.Close();
    // The stream is neither flushed nor closed here; that stays with whoever passed it to
    // AttachForWriting.
    file_ = nullptr;
}

uint32_t CCSVFile::OpenForReading(const std::string& path) {
    Close();
    name_ = path;
    const uint32_t result = reader_.Open(path);
    m_nEncoding = reader_.encoding();
    return result;
}

void CCSVFile::AttachForWriting(std::FILE* stream, std::string name) {
    Close();
    file_ = stream;
    name_ = std::move(name);
    m_nEncoding = kAnsi;
}

CCodePage& CCSVFile::Page() {
    // Made at first use and then kept, so the code page setting is read at most once per object.
    if (!page_)
        page_ = std::make_unique<CCodePage>(m_nEncoding == kUtf8 ? "UTF-8" : CsvCodePage());
    return *page_;
}

void CCSVFile::ThrowError(int error, const char* operation) const {
    // errno can be 0 after a short write; EIO then gives the exception an error to carry.
    throw kv::winerror::FileError::FromErrno(error ? error : EIO, operation, name_);
}

bool CCSVFile::ReadString(std::u16string& line) {
    if (m_nEncoding != kAnsi && m_nEncoding != kUtf8)
        return false;
    return reader_.ReadLine(line);
}

void CCSVFile::WriteString(std::u16string_view text) {
    // With no stream or another encoding the text is dropped without an error, and WriteRecord
    // still counts its fields.
    if ((m_nEncoding != kAnsi && m_nEncoding != kUtf8) || file_ == nullptr)
        return;
    const std::string bytes = Page().Encode(text);
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        ThrowError(errno, "write");
}

int32_t CCSVFile::ReadRecord(std::vector<std::u16string>& fields) {
    try {
        fields.clear();
        if (m_nEncoding != kAnsi && m_nEncoding != kUtf8)
            return -1;
        const int32_t count = reader_.ReadRecord();
        if (count < 0)
            return -1;
        fields.resize(reader_.field_count());
        for (size_t i = 0; i < fields.size(); ++i)
            reader_.Field(i, fields[i]);
        return count;
    } catch (const std::bad_alloc&) {
        // Only lack of memory becomes a code; file errors pass through to the caller.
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
        // The fields a and b,c give the line a,"b,c" and the result 2; an empty vector gives a
        // bare line end and 0.
        WriteString(u"\r\n");
        return written;
    } catch (const std::bad_alloc&) {
        return kNoMemory;
    }
}

} // namespace yarnstok
