// CPabUtil: the device address-book backup file (".kvb") behind
// Abif_PabBackup and Abif_PabRestore.
//
//   ESC "%-12345X"                      Universal Exit Language
//   "@PJL\r\n"
//   "@PJL COMMENT BUILD=<time>\r\n"     time: local "%Y%m%d%H%M"
//   "@PJL COMMENT VERSION:BACKUP=<time>\r\n"
//   "@PJL ENTER LANGUAGE=DOWNLOAD\r\n"
//   header (64 bytes, big-endian words): "VOSKO-KVO-WOD", time, 0x00100007,
//          0, 0, data length, data check, 0, cipher, header check
//   data   Blowfish (big-endian halves, ECB) over: 1, 48, 8, 0, the eight
//          packet sizes, the eight device packets, zeros to a multiple of 8
//   ESC "%-12345X"
//
// Only the device's kinds travel; the PC-fax lists are neither written nor
// restored.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"
#include "IFDLL/pab_data.h"

namespace yarnstok {

class CPabFile;

class CPabUtil {
public:
    static constexpr char kBackupId[] = "VOSKO-KVO-WOD";
    static constexpr uint32_t kFormatWord = 0x00100007;
    static constexpr uint32_t kCipherNone = 0;
    static constexpr uint32_t kCipherBlowfish = 2;
    static constexpr size_t kHeaderSize = 64;
    static constexpr size_t kDataHeaderSize = 48;
    static constexpr int kPacketCount = 8;
    // PJL lines longer than this are not a backup file's.
    static constexpr size_t kMaxLineBytes = 4096;
    // The kinds a backup carries.
    static constexpr uint32_t kBackupKinds = ABIF_KIND_FAX | ABIF_KIND_EMAIL | ABIF_KIND_SERVER |
                                             ABIF_KIND_EMAIL_SUBJECT | ABIF_KIND_EMAIL_BODY;

    // Writes data's device kinds to path, time-stamped with now (local time).
    static uint32_t DoBackup(const std::string& path, const CAbifData& data, std::time_t now);
    static uint32_t DoBackup(const std::string& path, const CAbifData& data);
    static uint32_t DoRestore(const std::string& path, CAbifData& data);

    // The backup key: HKCU "Software\Kelo Vekar\Yarnstok", binary value
    // "BackupKey" (1 to 56 bytes), else the default 3E 61 C4 0D 92 B7 58.
    static std::vector<uint8_t> BackupKey();

    // The eight packet sizes for data (validated).
    static void PacketSizes(const CAbifData& data, uint64_t sizes[kPacketCount]);
    // With out null: the data length. Else fills and enciphers the data
    // block (out holds the data length); 0 or a builder's result.
    static uint32_t MakeBackupData(const CAbifData& data, uint8_t* out, uint64_t* length);
    static void MakeBackupHeader(uint8_t header[kHeaderSize], const std::string& time_text,
                                 const uint8_t* block, uint32_t length);
    static void WriteJobHeader(CPabFile& file, const std::string& time_text);
    // Reads the UEL and the PJL lines up to the download line.
    static uint32_t ReadJobHeader(CPabFile& file);
    static uint32_t CheckBackupHeader(const uint8_t header[kHeaderSize], uint32_t& length,
                                      uint32_t& check, uint32_t& cipher);
    // Deciphered (or plain) data block into data.
    static uint32_t ParseBackupData(const uint8_t* block, uint32_t length, CAbifData& data);

    static uint32_t WordSum(const uint8_t* bytes, size_t words);
    static std::string TimeText(std::time_t now);
};

} // namespace yarnstok
