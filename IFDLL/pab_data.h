// CPabData: the device's address-book packets, built from a container and
// parsed back into one.
//
// A packet is a 10-byte header (block count, 0, lock kind, scrambled
// passcode) followed by blocks, each a 6-byte block header (class, kind,
// parameter, count) and its payload. Every number is big-endian, every text
// UTF-8 in a zero-filled field of fixed width. The same packets, built with
// lock kind 0 and passcode 0, make up the data of a backup file, which
// ParseBlocks walks.
//
// Builders fill a caller buffer of at least the packet's size (the *Size
// functions, or the PAB_*_REQUEST_SIZE constants) and zero whatever the items
// leave; they return 0 or an AbifResult. Parsers never read past the length
// they are given.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IFDLL/abif_data.h"

namespace yarnstok {

// Lock kinds in the packet header.
inline constexpr uint16_t PAB_LOCK_NONE = 0;
inline constexpr uint16_t PAB_LOCK_PANEL = 1;
inline constexpr uint16_t PAB_LOCK_SCANFAX = 2;

// Block classes.
inline constexpr uint8_t PAB_CLASS_SPEC = 0;   // capacity
inline constexpr uint8_t PAB_CLASS_DATA = 1;   // records, password state
inline constexpr uint8_t PAB_CLASS_DELETE = 2; // numbers to delete

// Block kinds.
inline constexpr uint8_t PAB_KIND_EMAIL = 0;
inline constexpr uint8_t PAB_KIND_EMAILGROUP = 1;
inline constexpr uint8_t PAB_KIND_SERVER = 2;
inline constexpr uint8_t PAB_KIND_FAX = 3;
inline constexpr uint8_t PAB_KIND_FAXGROUP = 4;
inline constexpr uint8_t PAB_KIND_SUBJECT = 5;
inline constexpr uint8_t PAB_KIND_BODY = 6;
inline constexpr uint8_t PAB_KIND_PASSWORD = 7;

inline constexpr size_t PAB_HEADER_SIZE = 10;
inline constexpr size_t PAB_BLOCK_HEADER_SIZE = 6;

// Item sizes; a group item adds 2 bytes per member.
inline constexpr size_t PAB_EMAIL_ITEM_SIZE = 102;
inline constexpr size_t PAB_EMAILGROUP_ITEM_SIZE = 38;
inline constexpr size_t PAB_SERVER_ITEM_SIZE = 370;
inline constexpr size_t PAB_FAX_ITEM_SIZE = 88;
inline constexpr size_t PAB_FAXGROUP_ITEM_SIZE = 38;
inline constexpr size_t PAB_SUBJECT_ITEM_SIZE = 52;
inline constexpr size_t PAB_BODY_ITEM_SIZE = 202;
inline constexpr size_t PAB_SPEC_PAYLOAD_SIZE = 4;
inline constexpr size_t PAB_PASSWORD_PAYLOAD_SIZE = 2;

// The most members a group item carries.
inline constexpr uint16_t PAB_EMAILGROUP_MEMBERS = 10;
inline constexpr uint16_t PAB_FAXGROUP_MEMBERS = 200;

// Requests of fixed size.
inline constexpr size_t PAB_CHECK_PASSWORD_REQUEST_SIZE = 16;
inline constexpr size_t PAB_READ_SPEC_REQUEST_SIZE = 40;
inline constexpr size_t PAB_READ_PAIR_REQUEST_SIZE = 22; // e-mail, fax
inline constexpr size_t PAB_READ_ONE_REQUEST_SIZE = 16;  // servers, subject, body

// Answers of fixed size.
inline constexpr size_t PAB_PASSWORD_ANSWER_SIZE = 18;
inline constexpr size_t PAB_SPEC_ANSWER_SIZE = 60;
inline constexpr size_t PAB_SUBJECT_ANSWER_SIZE = 68;
inline constexpr size_t PAB_BODY_ANSWER_SIZE = 218;

// No answer buffer is made larger than this: capacities that would need one
// are refused as malformed device data.
inline constexpr uint64_t PAB_MAX_ANSWER_SIZE = 16u << 20;

// The device's capacities.
struct PabSpec {
    uint16_t email = 0;
    uint16_t email_group = 0;
    uint16_t server = 0;
    uint16_t fax = 0;
    uint16_t fax_group = 0;
    uint16_t subject = 1;
    uint16_t body = 1;

    bool operator==(const PabSpec&) const = default;
};

// The capacities a backup file is written for.
inline constexpr PabSpec kPabSpecBackup{100, 10, 32, 200, 6, 1, 1};

// Scrambles in_len bytes into out (capacity out_cap) with the device's mask:
// byte i of every group of four with mask byte i, a shorter tail with the
// first mask bytes. *out_len receives the bytes written. Returns 0; -1 for a
// null pointer, -2 for a length or capacity not above 0, -3 when the output
// does not fit (*out_len then counts what was written).
int XSPEncrypt(const uint8_t* in, int in_len, uint8_t* out, int* out_len, int out_cap);

class CPabData {
public:
    CPabData() = delete;

    // The 10-byte packet header at out. ABIF_ERR_FAILED (and a log line)
    // when the passcode cannot be scrambled.
    static uint32_t MakePABHeader1(uint8_t* out, uint16_t block_count, uint16_t lock,
                                   uint16_t passcode);

    // Requests. passcode is already 0 when no lock applies.
    static uint32_t MakeCheckPassword(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size);
    static uint32_t MakeCheckPasswordLock(uint8_t* out, size_t size);
    static uint32_t MakeReadSpec(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size);
    static uint32_t MakeReadEMail(uint16_t passcode, uint16_t lock, const PabSpec& spec,
                                  uint8_t* out, size_t size);
    static uint32_t MakeReadFax(uint16_t passcode, uint16_t lock, const PabSpec& spec, uint8_t* out,
                                size_t size);
    static uint32_t MakeReadServerAddress(uint16_t passcode, uint16_t lock, const PabSpec& spec,
                                          uint8_t* out, size_t size);
    static uint32_t MakeReadEMailSubject(uint16_t passcode, uint16_t lock, uint8_t* out,
                                         size_t size);
    static uint32_t MakeReadEMailBody(uint16_t passcode, uint16_t lock, uint8_t* out, size_t size);

    // Write packets: every record of the kind's lists. A group member count
    // above what an item carries, or a list longer than a 16-bit count, gives
    // ABIF_ERR_LIMIT; a number that is 0 or repeats gives ABIF_ERR_FAILED.
    static uint32_t MakeWriteEMail(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                   uint8_t* out, size_t size);
    static uint32_t MakeWriteFax(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                 uint8_t* out, size_t size);
    static uint32_t MakeWriteServerAddress(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                           uint8_t* out, size_t size);
    static uint32_t MakeWriteEMailSubject(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                          uint8_t* out, size_t size);
    static uint32_t MakeWriteEMailBody(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                       uint8_t* out, size_t size);

    // Delete packets: every number from 1 to the capacity that the kind's
    // lists leave free, ascending. The lists are checked with CheckBook first.
    static uint32_t MakeDeleteEMail(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                    const PabSpec& spec, uint8_t* out, size_t size);
    static uint32_t MakeDeleteFax(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                  const PabSpec& spec, uint8_t* out, size_t size);
    static uint32_t MakeDeleteServerAddress(uint16_t passcode, uint16_t lock, const CAbifData& data,
                                            const PabSpec& spec, uint8_t* out, size_t size);

    // Packet sizes. A group is given room for as many members as its entry
    // list has entries, or for its own members when it has more.
    static uint64_t WriteEMailSize(const CAbifData& data);
    static uint64_t WriteFaxSize(const CAbifData& data);
    static uint64_t WriteServerAddressSize(const CAbifData& data);
    static uint64_t WriteEMailSubjectSize(const CAbifData& data);
    static uint64_t WriteEMailBodySize(const CAbifData& data);
    static uint64_t DeleteEMailSize(const CAbifData& data, const PabSpec& spec);
    static uint64_t DeleteFaxSize(const CAbifData& data, const PabSpec& spec);
    static uint64_t DeleteServerAddressSize(const CAbifData& data, const PabSpec& spec);

    // Answer buffer sizes for the reads; compare with PAB_MAX_ANSWER_SIZE.
    static uint64_t EMailAnswerSize(const PabSpec& spec);
    static uint64_t FaxAnswerSize(const PabSpec& spec);
    static uint64_t ServerAddressAnswerSize(const PabSpec& spec);

    // Whether the lists named by kinds (AbifKindMask bits of the device's
    // kinds) can be carried to a device of these capacities: a list longer
    // than its capacity or a group with more members than an item carries is
    // ABIF_ERR_LIMIT; a number outside 1 to the capacity or used twice in a
    // list is ABIF_ERR_FAILED.
    static uint32_t CheckBook(const CAbifData& data, const PabSpec& spec, uint32_t kinds);

    // Answers, length bytes long. A wrong block count, class or kind, a group
    // over its member limit or an item past the end is ABIF_ERR_DEVICE_DATA;
    // a full list ABIF_ERR_LIMIT (records appended before it stay).
    static uint32_t ParseCheckPassword(const uint8_t* answer, size_t length);
    // lock receives 1 (panel-lock flag set, and a panel password exists),
    // 2 (flag clear, and a scan/fax password exists) or 0.
    static uint32_t ParseCheckPasswordLock(const uint8_t* answer, size_t length, bool panel_lock,
                                           uint16_t& lock);
    static uint32_t ParseSpec(const uint8_t* answer, size_t length, PabSpec& spec);
    static uint32_t ParseEMail(const uint8_t* answer, size_t length, CAbifData& data);
    static uint32_t ParseFax(const uint8_t* answer, size_t length, CAbifData& data);
    static uint32_t ParseServerAddress(const uint8_t* answer, size_t length, CAbifData& data);
    static uint32_t ParseEMailSubject(const uint8_t* answer, size_t length, CAbifData& data);
    static uint32_t ParseEMailBody(const uint8_t* answer, size_t length, CAbifData& data);

    // Any packet of a backup file: its records appended to data. A packet
    // too short for what it declares is ABIF_ERR_FILE_FORMAT, a data or
    // delete block of an unknown kind ABIF_ERR_FAILED, a full list
    // ABIF_ERR_LIMIT.
    static uint32_t ParseBlocks(const uint8_t* packet, size_t length, CAbifData& data);
};

} // namespace yarnstok
