/*
 * Writes the device address book to a backup file and reads one back. DoBackup validates a copy of
 * the book, builds and enciphers the whole data block in memory, makes a header for it and only
 * then opens the file. DoRestore undoes the layers in turn: job lines, header, check sum, cipher,
 * packets. The sum covers the block as stored, so it is taken after enciphering and tested before
 * deciphering. Both catch file exceptions and return the system error.
 */
#include "IFDLL/pab_util.h"

#include <cstring>
#include <memory>

#include "IFDLL/blowfish.h"
#include "IFDLL/dump_log.h"
#include "IFDLL/file_exception.h"
#include "IFDLL/pab_file.h"
#include "IFDLL/utf16.h"
#include "platform/registry/registry.h"

namespace yarnstok {

namespace {

const uint8_t kUel[9] = {0x1B, '%', '-', '1', '2', '3', '4', '5', 'X'};
const uint8_t kDefaultKey[7] = {0x3E, 0x61, 0xC4, 0x0D, 0x92, 0xB7, 0x58};
// Lacks the leading '@', which ReadJobHeader has already taken as a single byte.
constexpr char kDownloadLine[] = "PJL ENTER LANGUAGE=DOWNLOAD";

// The casts come before the shifts because a byte of 0x80 or more, shifted left by 24 as an int,
// would reach the sign bit.
uint32_t GetWord(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

void PutWord(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// Backup and restore both get their key here, so a file can be deciphered only where BackupKey
// returns the key it was written with.
CBlowfish KeyedCipher() {
    CBlowfish bf(CBlowfish::kBigEndian);
    const std::vector<uint8_t> key = CPabUtil::BackupKey();
    bf.SetKey(key.data(), int(key.size()));
    return bf;
}

uint32_t Failed(const char* operation, CPabFile& file, const CFileException& e) {
    DumpLog().Error(CDumpLog::kBackup, "CPabUtil::%s: (%d, 0x%x, %s)\n", operation, e.m_cause,
                    unsigned(e.m_lOsError), e.m_strFileName.c_str());
    file.Abort();
    return e.m_lOsError;
}

} // namespace

std::vector<uint8_t> CPabUtil::BackupKey() {
    kv::registry::Key key;
    if (kv::registry::open_key(kv::registry::Hive::current_user, "Software\\Kelo Vekar\\Yarnstok",
                               key) == 0) {
        kv::registry::Value v;
        // A value of another type, an empty one or one over 56 bytes, Blowfish's longest key, is
        // passed over without an error in favour of the default.
        if (key.query("BackupKey", v) == 0 && v.kind() == kv::registry::ValueType::binary &&
            !v.bytes.empty() && v.bytes.size() <= 56)
            return v.bytes;
    }
    return std::vector<uint8_t>(kDefaultKey, kDefaultKey + sizeof kDefaultKey);
}

// Adds big-endian words modulo 2^32: FFFFFFFF and 00000002 give 1. The count is in words, so 15
// covers 60 bytes.
uint32_t CPabUtil::WordSum(const uint8_t* bytes, size_t words) {
    uint32_t sum = 0;
    for (size_t i = 0; i < words; ++i)
        sum += GetWord(bytes + 4 * i);
    return sum;
}

std::string CPabUtil::TimeText(std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    // Four digits of year and two each for month, day, hour and minute make 12 characters, which
    // also fit the header's time field.
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M", &local);
    return text;
}

// This is the order of the packets in the file. The steps in MakeBackupData must keep it, since
// they use the sizes by index. Each delete packet stands before the write packet of its kind;
// subjects and bodies have no delete packet.
void CPabUtil::PacketSizes(const CAbifData& d, uint64_t sizes[kPacketCount]) {
    const PabSpec& spec = kPabSpecBackup;
    sizes[0] = CPabData::DeleteEMailSize(d, spec);
    sizes[1] = CPabData::WriteEMailSize(d);
    sizes[2] = CPabData::DeleteFaxSize(d, spec);
    sizes[3] = CPabData::WriteFaxSize(d);
    sizes[4] = CPabData::DeleteServerAddressSize(d, spec);
    sizes[5] = CPabData::WriteServerAddressSize(d);
    sizes[6] = CPabData::WriteEMailSubjectSize(d);
    sizes[7] = CPabData::WriteEMailBodySize(d);
}

uint32_t CPabUtil::MakeBackupData(const CAbifData& d, uint8_t* out, uint64_t* length) {
    uint64_t sizes[kPacketCount];
    PacketSizes(d, sizes);
    uint64_t total = kDataHeaderSize;
    for (uint64_t s : sizes)
        total += s;
    // Rounds up to Blowfish's 8-byte block: 48 + 101 = 149 becomes 156 / 8 * 8 = 152.
    total = (total + 7) / 8 * 8;
    if (length != nullptr)
        *length = total;
    if (out == nullptr)
        return ABIF_OK;
    // Supplies the zeros of the fourth header word, which is not set below, and of the padding
    // after the last packet.
    std::memset(out, 0, size_t(total));
    PutWord(out, 1);
    PutWord(out + 4, kDataHeaderSize);
    PutWord(out + 8, kPacketCount);
    for (int i = 0; i < kPacketCount; ++i)
        PutWord(out + 16 + 4 * i, uint32_t(sizes[i]));
    const PabSpec& spec = kPabSpecBackup;
    uint8_t* at = out + kDataHeaderSize;
    uint32_t rc = ABIF_OK;
    // The arguments of a step are evaluated before its body runs, so each builder writes where the
    // steps before it have left at. After a failure the later builders still run, at their proper
    // places, and rc keeps the first error.
    auto step = [&](uint32_t result, uint64_t size) {
        if (rc == ABIF_OK)
            rc = result;
        at += size;
    };
    step(CPabData::MakeDeleteEMail(0, PAB_LOCK_NONE, d, spec, at, size_t(sizes[0])), sizes[0]);
    step(CPabData::MakeWriteEMail(0, PAB_LOCK_NONE, d, at, size_t(sizes[1])), sizes[1]);
    step(CPabData::MakeDeleteFax(0, PAB_LOCK_NONE, d, spec, at, size_t(sizes[2])), sizes[2]);
    step(CPabData::MakeWriteFax(0, PAB_LOCK_NONE, d, at, size_t(sizes[3])), sizes[3]);
    step(CPabData::MakeDeleteServerAddress(0, PAB_LOCK_NONE, d, spec, at, size_t(sizes[4])),
         sizes[4]);
    step(CPabData::MakeWriteServerAddress(0, PAB_LOCK_NONE, d, at, size_t(sizes[5])), sizes[5]);
    step(CPabData::MakeWriteEMailSubject(0, PAB_LOCK_NONE, d, at, size_t(sizes[6])), sizes[6]);
    step(CPabData::MakeWriteEMailBody(0, PAB_LOCK_NONE, d, at, size_t(sizes[7])), sizes[7]);
    if (rc != ABIF_OK)
        return rc;
    const CBlowfish bf = KeyedCipher();
    bf.Encode(out, out, size_t(total));
    return ABIF_OK;
}

void CPabUtil::MakeBackupHeader(uint8_t h[kHeaderSize], const std::string& time_text,
                                const uint8_t* block, uint32_t length) {
    std::memset(h, 0, kHeaderSize);
    std::memcpy(h, kBackupId, sizeof kBackupId - 1);
    // At most 15 of the field's 16 bytes are filled, so the time text is followed by a zero.
    std::memcpy(h + 16, time_text.data(), std::min<size_t>(time_text.size(), 15));
    PutWord(h + 32, kFormatWord);
    PutWord(h + 44, length);
    PutWord(h + 48, WordSum(block, length / 4));
    PutWord(h + 56, kCipherBlowfish);
    // Must come last: it sums the 15 words before it, including the length and data check just
    // stored.
    PutWord(h + 60, WordSum(h, 15));
}

void CPabUtil::WriteJobHeader(CPabFile& file, const std::string& time_text) {
    const std::u16string t = Utf8ToUtf16(time_text);
    file.WriteString(u"@PJL\r\n");
    file.WriteString(u"@PJL COMMENT BUILD=" + t + u"\r\n");
    file.WriteString(u"@PJL COMMENT VERSION:BACKUP=" + t + u"\r\n");
    file.WriteString(u"@PJL ENTER LANGUAGE=DOWNLOAD\r\n");
}

uint32_t CPabUtil::ReadJobHeader(CPabFile& file) {
    uint8_t uel[sizeof kUel];
    if (file.Read(uel, sizeof uel) != sizeof uel || std::memcmp(uel, kUel, sizeof kUel) != 0)
        return ABIF_ERR_FILE_FORMAT;
    file.SetLineLimit(kMaxLineBytes);
    const std::u16string download = Utf8ToUtf16(kDownloadLine);
    for (;;) {
        uint8_t at;
        // Each line up to the download line must begin with '@'. Once that line has been read, the
        // file stands at the binary header.
        if (file.Read(&at, 1) != 1 || at != '@')
            return ABIF_ERR_FILE_FORMAT;
        std::u16string rest;
        if (!file.ReadString(rest) || file.LineTooLong())
            return ABIF_ERR_FILE_FORMAT;
        if (rest.compare(0, download.size(), download) == 0)
            return ABIF_OK;
    }
}

// The outputs are set only when all three tests pass. The cipher word is handed on as it is;
// DoRestore refuses values it does not know.
uint32_t CPabUtil::CheckBackupHeader(const uint8_t h[kHeaderSize], uint32_t& length,
                                     uint32_t& check, uint32_t& cipher) {
    if (GetWord(h + 60) != WordSum(h, 15))
        return ABIF_ERR_FILE_FORMAT;
    if (std::memcmp(h, kBackupId, sizeof kBackupId) != 0) // with its terminating zero
        return ABIF_ERR_FILE_FORMAT;
    if (GetWord(h + 32) != kFormatWord)
        return ABIF_ERR_FILE_FORMAT;
    length = GetWord(h + 44);
    check = GetWord(h + 48);
    cipher = GetWord(h + 56);
    return ABIF_OK;
}

uint32_t CPabUtil::ParseBackupData(const uint8_t* block, uint32_t length, CAbifData& data) {
    if (length < 16 || GetWord(block) != 1)
        return ABIF_ERR_FILE_FORMAT;
    const uint32_t header = GetWord(block + 4);
    const uint32_t count = GetWord(block + 8);
    // The header must be exactly four words and the size table, 48 bytes for 8 packets, and lie
    // inside the block before the table is read. The 64-bit arithmetic matters: with a count of
    // 0x40000000, 4 * count would wrap to 0 in 32 bits and a header of 16 would pass.
    if (header > length || count == 0 || uint64_t(header) != 16 + 4 * uint64_t(count))
        return ABIF_ERR_FILE_FORMAT;
    uint64_t total = header;
    for (uint32_t i = 0; i < count; ++i)
        total += GetWord(block + 16 + 4 * size_t(i));
    // A total below length is accepted, since padding may follow the last packet. This test keeps
    // each packet parsed below inside the block.
    if (total > length)
        return ABIF_ERR_FILE_FORMAT;
    size_t at = header;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t size = GetWord(block + 16 + 4 * size_t(i));
        if (const uint32_t rc = CPabData::ParseBlocks(block + at, size, data))
            return rc;
        at += size;
    }
    data.Validate();
    return ABIF_OK;
}

uint32_t CPabUtil::DoBackup(const std::string& path, const CAbifData& data) {
    return DoBackup(path, data, std::time(nullptr));
}

uint32_t CPabUtil::DoBackup(const std::string& path, const CAbifData& data, std::time_t now) {
    const CAbifData::Validated sorted = data.MakeValidatedCopy();
    // A book that the fixed capacities cannot hold would make packets that
    // no restore reads back: refused before anything is written.
    if (const uint32_t rc = CPabData::CheckBook(*sorted, kPabSpecBackup, kBackupKinds))
        return rc;
    uint64_t length = 0;
    MakeBackupData(*sorted, nullptr, &length);
    std::vector<uint8_t> block(static_cast<size_t>(length));
    if (const uint32_t rc = MakeBackupData(*sorted, block.data(), &length))
        return rc;
    const std::string time_text = TimeText(now);
    uint8_t header[kHeaderSize];
    MakeBackupHeader(header, time_text, block.data(), uint32_t(length));

    CPabFile file;
    try {
        // The book has been checked and its packets built by now, so a refused book leaves the
        // file at path untouched.
        file.Open(path, CPabFile::modeCreate | CPabFile::modeWrite | CPabFile::shareDenyWrite |
                            CPabFile::typeBinary);
        file.Write(kUel, sizeof kUel);
        WriteJobHeader(file, time_text);
        file.Write(header, sizeof header);
        file.Write(block.data(), block.size());
        file.Write(kUel, sizeof kUel);
        file.Close();
        return ABIF_OK;
    } catch (const CFileException& e) {
        return Failed("DoBackup", file, e);
    }
}

uint32_t CPabUtil::DoRestore(const std::string& path, CAbifData& data) {
    CPabFile file;
    try {
        file.Open(path, CPabFile::modeRead | CPabFile::shareDenyNone | CPabFile::typeBinary);
        if (const uint32_t rc = ReadJobHeader(file))
            return rc;
        uint8_t header[kHeaderSize];
        if (file.Read(header, sizeof header) != sizeof header)
            return ABIF_ERR_FILE_FORMAT;
        uint32_t length = 0, check = 0, cipher = 0;
        if (const uint32_t rc = CheckBackupHeader(header, length, check, cipher))
            return rc;
        // The length comes from the file: it must fit in what the file holds
        // before anything is allocated for it.
        if (length > file.BytesLeft())
            return ABIF_ERR_FILE_FORMAT;
        std::vector<uint8_t> block(length);
        if (file.Read(block.data(), length) != length)
            return ABIF_ERR_FILE_FORMAT;
        // No return above has touched data; from here on a failure does not bring back what it
        // held.
        data.RemoveAll();
        if (WordSum(block.data(), length / 4) != check)
            return ABIF_ERR_FILE_FORMAT;
        if (cipher == kCipherBlowfish) {
            // Blowfish deciphers whole 8-byte blocks, here in place. A wrong key still passes the
            // sum above, which covers the enciphered bytes; it normally shows in ParseBackupData,
            // where the first word is then not 1.
            if (length % 8 != 0)
                return ABIF_ERR_FILE_FORMAT;
            const CBlowfish bf = KeyedCipher();
            bf.Decode(block.data(), block.data(), length);
        } else if (cipher != kCipherNone) {
            return ABIF_ERR_FILE_FORMAT;
        }
        if (const uint32_t rc = ParseBackupData(block.data(), length, data))
            return rc;
        // Tested after parsing, so a file cut off here is refused although data has already been
        // filled.
        uint8_t uel[sizeof kUel];
        if (file.Read(uel, sizeof uel) != sizeof uel || std::memcmp(uel, kUel, sizeof kUel) != 0)
            return ABIF_ERR_FILE_FORMAT;
        file.Close();
        return ABIF_OK;
    } catch (const CFileException& e) {
        return Failed("DoRestore", file, e);
    }
}

} // namespace yarnstok
