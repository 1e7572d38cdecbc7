/*
 * Converts share contents to enciphered bytes and back. DecodeShareData takes deciphered records
 * one at a time from NextRecord, which moves a shared offset forward, and reads their fields
 * through a CRecordReader; EncodeShareData fills a CRecordWriter per record and AppendRecord
 * enciphers it onto the output. Nothing in a record names its fields, so the two functions must
 * list them in the same order. Both directions also need the same key bytes, which ShareDataKey
 * supplies from the user's setting or the default.
 */
#include "AddressBook/share/share_data_file.h"

#include <cstring>

#include "AddressBook/model/utf16.h"
#include "IFDLL/include/yarnstok.h"
#include "platform/registry/registry.h"

namespace {

// Rounds up to whole 8-byte cipher blocks: 0 stays 0, 8 stays 8 and 13 becomes 16.
size_t Blocks(size_t n) {
    return (n + 7) / 8 * 8;
}

// One record's data, read field by field; any field past its end marks it bad.
class CRecordReader {
public:
    CRecordReader(const uint8_t* p, size_t n) : p_(p), n_(n) {}
    bool bad() const { return bad_; }

    uint8_t Byte() {
        if (!Need(1))
            return 0;
        return p_[at_++];
    }
    uint16_t U16() {
        if (!Need(2))
            return 0;
        const uint16_t v = uint16_t(p_[at_] | p_[at_ + 1] << 8);
        at_ += 2;
        return v;
    }
    uint32_t U32() {
        if (!Need(4))
            return 0;
        const uint32_t v = uint32_t(p_[at_]) | uint32_t(p_[at_ + 1]) << 8 |
                           uint32_t(p_[at_ + 2]) << 16 | uint32_t(p_[at_ + 3]) << 24;
        at_ += 4;
        return v;
    }
    // The text up to its terminating zero (or the string's end without one).
    std::string String() {
        const uint32_t n = U32();
        if (bad_ || !Need(n))
            return std::string();
        const char* s = reinterpret_cast<const char*>(p_ + at_);
        // Moves by the stored length, not by the text found, so the next field is still met when a
        // zero comes early. A length of 9 before "Ver1.0.0" and its zero moves 9 bytes and yields
        // 8 characters.
        at_ += n;
        return std::string(s, strnlen(s, n));
    }
    std::u16string Text() { return Utf8ToUtf16(String()); }

private:
    // Compares with the bytes left instead of adding k to at_, so a huge string length cannot wrap
    // the sum. The flag stays set once raised and later reads give zeros or empty texts, so
    // callers may test bad() once after a run of fields.
    bool Need(size_t k) {
        if (bad_ || k > n_ - at_)
            bad_ = true;
        return !bad_;
    }
    const uint8_t* p_;
    size_t n_;
    size_t at_ = 0;
    bool bad_ = false;
};

class CRecordWriter {
public:
    void Byte(uint8_t v) { data.push_back(v); }
    void U16(uint16_t v) {
        data.push_back(uint8_t(v));
        data.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        for (int i = 0; i < 4; ++i)
            data.push_back(uint8_t(v >> (8 * i)));
    }
    void String(const std::string& text) {
        U32(uint32_t(text.size() + 1));
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
    }
    void Text(const std::u16string& text) { String(Utf16ToUtf8(text)); }
    std::vector<uint8_t> data;
};

// Takes the next record from the file's bytes into data; false when the
// file ends inside it or it is longer than a record may be.
bool NextRecord(const uint8_t* bytes, size_t size, size_t& at, const std::vector<uint8_t>& key,
                std::vector<uint8_t>& data) {
    if (size - at < 8)
        return false;
    uint8_t head[8];
    Abif_Decode(key.data(), int32_t(key.size()), head, bytes + at, 4);
    at += 8;
    const uint32_t length = uint32_t(head[0]) | uint32_t(head[1]) << 8 | uint32_t(head[2]) << 16 |
                            uint32_t(head[3]) << 24;
    if (length > kShareDataRecordLimit)
        return false;
    const size_t stored = Blocks(length);
    if (size - at < stored)
        return false;
    // The buffer covers whole blocks for deciphering and is cut back afterwards: a length of 13
    // takes 16 bytes from the file and leaves 13.
    data.assign(stored, 0);
    if (length > 0)
        Abif_Decode(key.data(), int32_t(key.size()), data.data(), bytes + at, int32_t(length));
    at += stored;
    data.resize(length);
    return true;
}

void AppendRecord(const std::vector<uint8_t>& data, const std::vector<uint8_t>& key,
                  std::vector<uint8_t>& out) {
    const uint8_t length[4] = {uint8_t(data.size()), uint8_t(data.size() >> 8),
                               uint8_t(data.size() >> 16), uint8_t(data.size() >> 24)};
    const size_t at = out.size();
    // Room is made first, as both encipherings write in place: 13 bytes of data add 8 + 16 = 24 to
    // the file.
    out.resize(at + 8 + Blocks(data.size()));
    Abif_Encode(key.data(), int32_t(key.size()), out.data() + at, length, 4);
    Abif_Encode(key.data(), int32_t(key.size()), out.data() + at + 8, data.data(),
                int32_t(data.size()));
}

} // namespace

ShareDataStatus DecodeShareData(const uint8_t* bytes, size_t size, const std::vector<uint8_t>& key,
                                CShareDataContents& out) {
    // After a damaged status out may still hold the header and the records read so far, so use it
    // only after kOk.
    out = CShareDataContents();
    if (key.empty())
        return ShareDataStatus::kDamaged;
    size_t at = 0;
    std::vector<uint8_t> data;
    if (!NextRecord(bytes, size, at, key, data))
        return ShareDataStatus::kDamaged;
    CRecordReader header(data.data(), data.size());
    const std::string version = header.String();
    if (header.bad())
        return ShareDataStatus::kDamaged;
    // Judged before the other fields are read, so a file whose later layout differs counts as
    // another version and not as damaged; ReadShareData shows a message and empties the share list
    // only for the latter.
    if (version != kShareDataVersion)
        return ShareDataStatus::kOtherVersion;
    out.m_nScanUser = header.Byte();
    out.m_strScanUser = header.Text();
    out.m_strScanPassword = header.Text();
    const uint16_t count = header.U16();
    if (header.bad())
        return ShareDataStatus::kDamaged;
    for (uint16_t i = 0; i < count; ++i) {
        if (!NextRecord(bytes, size, at, key, data))
            return ShareDataStatus::kDamaged;
        CRecordReader r(data.data(), data.size());
        CAdrShareData s;
        s.m_bShared = r.Byte();
        s.m_bAutoShare = r.Byte();
        s.m_nServerId = r.U16();
        s.m_strComputerName = r.Text();
        s.m_strPath = r.Text();
        s.m_strShareName = r.Text();
        s.m_strLocalFolder = r.Text();
        s.m_strUserName = r.Text();
        s.m_strPassword = r.Text();
        if (r.bad())
            return ShareDataStatus::kDamaged;
        out.m_Records.push_back(std::move(s));
    }
    return ShareDataStatus::kOk;
}

bool EncodeShareData(const CShareDataContents& contents, const std::vector<uint8_t>& key,
                     std::vector<uint8_t>& out) {
    out.clear();
    // The count field has 16 bits: 65536 records would be written as 0.
    if (key.empty() || contents.m_Records.size() > 0xFFFF)
        return false;
    CRecordWriter header;
    header.String(kShareDataVersion);
    header.Byte(contents.m_nScanUser);
    header.Text(contents.m_strScanUser);
    header.Text(contents.m_strScanPassword);
    header.U16(uint16_t(contents.m_Records.size()));
    if (header.data.size() > kShareDataRecordLimit)
        return false;
    AppendRecord(header.data, key, out);
    for (const CAdrShareData& s : contents.m_Records) {
        CRecordWriter r;
        r.Byte(s.m_bShared);
        r.Byte(s.m_bAutoShare);
        r.U16(s.m_nServerId);
        r.Text(s.m_strComputerName);
        r.Text(s.m_strPath);
        r.Text(s.m_strShareName);
        r.Text(s.m_strLocalFolder);
        r.Text(s.m_strUserName);
        r.Text(s.m_strPassword);
        // out already holds the header and the earlier records here, so a caller must not use it
        // after false.
        if (r.data.size() > kShareDataRecordLimit)
            return false;
        AppendRecord(r.data, key, out);
    }
    return true;
}

std::vector<uint8_t> ShareDataKeyBytes(const std::string& text) {
    // The zero belongs to the key, so 7 characters give 8 bytes, and even an empty text gives a
    // key that passes the empty-key tests above.
    std::vector<uint8_t> key(text.begin(), text.end());
    key.push_back(0);
    return key;
}

std::vector<uint8_t> ShareDataKey() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::current_user, kShareDataKeyPath, key) == 0)
        if (const auto text = key.query_string(kShareDataKeyValue))
            return ShareDataKeyBytes(*text);
    return ShareDataKeyBytes(kShareDataDefaultKey);
}
