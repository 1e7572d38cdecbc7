/* Yarnstok, the address-book interface library: its exported C interface.
 *
 * Every export is a plain C function. Texts are zero-terminated UTF-16
 * (char16_t); counts, indexes, limits and flags are signed 32-bit; most
 * exports return an AbifResult (0 on success). Container handles come from
 * ABIFData_Create and go back to ABIFData_Delete; every export checks each
 * container handle before it does anything else and answers
 * ABIF_ERR_BAD_HANDLE for a handle that is null, freed or never made here.
 *
 * The nine records are packed, little-endian byte layouts shared with the
 * library's callers byte for byte; arrays of them are laid end to end. Their
 * text fields start at odd offsets in some records: C++ code reads and writes
 * fields through the helpers of abif_fields.h rather than through pointers
 * to the packed members. */
#ifndef YARNSTOK_H
#define YARNSTOK_H

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define YARNSTOK_API __attribute__((visibility("default")))
#else
#define YARNSTOK_API
#endif

typedef uint32_t AbifResult;

/* Result codes. */
#define ABIF_OK 0x00000000u
#define ABIF_ERR_FAILED 0x20000001u
#define ABIF_ERR_LIMIT 0x20000002u
#define ABIF_ERR_PASSCODE 0x20000003u
#define ABIF_ERR_CANCELLED 0x20000004u
#define ABIF_ERR_INDEX 0x20000005u
#define ABIF_ERR_NULL_ARGUMENT 0x20000006u
#define ABIF_END_OF_RECORDS 0x20000007u /* internal to the PC-fax book reader */
#define ABIF_ERR_FILE_FORMAT 0x20000008u
#define ABIF_ERR_BAD_HANDLE 0x2000000Au
#define ABIF_ERR_NO_MEMORY 0x2000000Bu
#define ABIF_ERR_DEVICE_DATA 0x2000000Cu
#define ABIF_ERR_NO_DEVICE_LIBRARY 0x2000000Du
#define ABIF_ERR_DEVICE_BUSY 0x2000000Eu
#define ABIF_ERR_DEVICE_IN_USE 0x2000000Fu
#define ABIF_ERR_DUPLICATE 0x20000010u
/* AbifDevice_GetStatus: this base plus the device status in the low 24 bits. */
#define ABIF_DEVICE_STATUS_BASE 0x21000000u
/* A failure reported by the device: (0x22 << 24) | class << 16 | detail << 8 | status. */
#define ABIF_DEVICE_ERROR_BASE 0x22000000u
/* Any other value is a Windows error number from a file operation
 * (2 file not found, 5 access denied, 32 sharing violation, 112 disk full...). */

/* AbifKindMask: record kinds. An entry kind covers its group list too. */
#define ABIF_KIND_MYFAX 0x1000
#define ABIF_KIND_FAX 0x2000
#define ABIF_KIND_EMAIL 0x4000
#define ABIF_KIND_SERVER 0x8000
#define ABIF_KIND_EMAIL_SUBJECT 0x10000
#define ABIF_KIND_EMAIL_BODY 0x20000

/* Flags of the update exports and the device exports. */
#define ABIF_UPDATE_ASK 0x20
#define ABIF_UPDATE_KEEP_CHANGED 0x40
#define ABIF_DEVICE_SILENT 0x800

/* Opaque handles. */
typedef struct AbifData AbifData;       /* a record container */
typedef struct AbifGADLock AbifGADLock; /* a PC-fax book file held open */

/* The nine records. Sizes and offsets are fixed (see abif_records.h for the
 * compile-time checks); u16 numbers, i64 times in seconds since 1970 UTC,
 * UTF-16 texts zero-terminated inside their field. */
#pragma pack(push, 1)

typedef struct CAbifMyFaxData { /* 949 bytes: one PC-fax book entry */
    uint16_t number;
    char16_t name[33];
    char16_t phone[51];
    char16_t company[65];
    char16_t note[255];
    uint8_t comm_mode;
    int64_t update_time;
    char16_t reserved[65];
} CAbifMyFaxData;

typedef struct CAbifMyFaxGroupData { /* 138 bytes: one PC-fax book group */
    uint16_t number;
    char16_t name[33];
    int64_t update_time;
    uint16_t member_count; /* at most 30 */
    uint16_t members[30];
} CAbifMyFaxGroupData;

typedef struct CAbifFaxData { /* 170 bytes: one speed-dial entry of the device */
    uint16_t number;
    char16_t name[33];
    char16_t fax[51];
} CAbifFaxData;

typedef struct CAbifFaxGroupData { /* 470 bytes: one fax group of the device */
    uint16_t number;
    char16_t name[33];
    uint16_t member_count; /* at most 200 */
    uint16_t members[200];
} CAbifFaxGroupData;

typedef struct CAbifEMailData { /* 198 bytes: one e-mail entry of the device */
    uint16_t number;
    char16_t name[33];
    char16_t address[65];
} CAbifEMailData;

typedef struct CAbifEMailGroupData { /* 90 bytes: the count comes before the name */
    uint16_t number;
    uint16_t member_count; /* at most 10 */
    char16_t name[33];
    uint16_t members[10];
} CAbifEMailGroupData;

typedef struct CAbifServerAddressData { /* 723 bytes: one scan destination */
    uint16_t number;
    uint8_t type; /* 1 computer (SMB share), 0 server (FTP) */
    char16_t name[33];
    char16_t server[65];
    uint16_t port;
    char16_t login[98];
    char16_t password[33];
    char16_t path[97];
    char16_t share[33];
} CAbifServerAddressData;

typedef struct CAbifEMailSubjectData { /* 102 bytes */
    char16_t text[51];
} CAbifEMailSubjectData;

typedef struct CAbifEMailBodyData { /* 402 bytes */
    char16_t text[201];
} CAbifEMailBodyData;

#pragma pack(pop)

/* Set-up and encoding. */
YARNSTOK_API AbifResult Abif_Initialize(int32_t language);
YARNSTOK_API AbifResult Abif_SetHelpFileName(const char16_t* path);
/* Blowfish ECB with little-endian block halves; returns the length rounded up
 * to 8 (destination must hold that much). A key length below 1 writes
 * nothing and returns 0. Destination may equal source. */
YARNSTOK_API int32_t Abif_Encode(const void* key, int32_t key_length, void* destination,
                                 const void* source, int32_t length);
/* Deciphers every started 8-byte block; no padding is removed. */
YARNSTOK_API void Abif_Decode(const void* key, int32_t key_length, void* destination,
                              const void* source, int32_t length);

/* The PC-fax address book file. */
YARNSTOK_API AbifResult AbifGADFile_Read(const char16_t* path, AbifData* data, int32_t reserved);
YARNSTOK_API AbifResult AbifGADFile_Write(const char16_t* path, AbifData* data, int32_t reserved);
YARNSTOK_API AbifResult AbifGADFile_Update(const char16_t* path, AbifData* baseline,
                                           AbifData* edited, AbifData* result, int32_t flags);
YARNSTOK_API AbifResult AbifGADFile_Add(const char16_t* path, AbifData* data, int32_t reserved);
YARNSTOK_API AbifGADLock* AbifGADFile_Lock(const char16_t* path);
YARNSTOK_API void AbifGADFile_Unlock(AbifGADLock* lock);

/* The device's address book. device is an in/out buffer of at least 260
 * units (an empty name receives the default device name); passcode texts are
 * the 4-digit number. */
YARNSTOK_API AbifResult AbifDevice_GetStatus(char16_t* device, int32_t flags);
YARNSTOK_API AbifResult AbifDevice_CertificationPassword(char16_t* device, int32_t flags,
                                                         char16_t* passcode);
YARNSTOK_API AbifResult AbifDevice_ReadData(char16_t* device, AbifData* data, int32_t flags,
                                            const char16_t* passcode);
YARNSTOK_API AbifResult AbifDevice_UpdateData(char16_t* device, AbifData* baseline,
                                              AbifData* edited, AbifData* result, int32_t flags,
                                              const char16_t* passcode);

/* Import, export, backup and restore. */
YARNSTOK_API AbifResult Abif_Import(int32_t source_kind, const char16_t* initial_path,
                                    int32_t target_mask, AbifData* data, int32_t options);
YARNSTOK_API AbifResult Abif_Export(const char16_t* path, int32_t kind, AbifData* data,
                                    int32_t reserved);
YARNSTOK_API AbifResult Abif_PabBackup(const char16_t* path, AbifData* data, int32_t reserved);
YARNSTOK_API AbifResult Abif_PabRestore(const char16_t* path, AbifData* data, int32_t reserved);

/* Containers. Add copies count records (ABIF_ERR_LIMIT when the list fills:
 * the records before stay); GetAt copies the record at index out whole;
 * GetCount answers ABIF_ERR_BAD_HANDLE in place of a count for a bad handle;
 * SetLimit stores a negative limit as INT32_MAX. */
YARNSTOK_API AbifData* ABIFData_Create(void);
YARNSTOK_API void ABIFData_Delete(AbifData* data);

#define YARNSTOK_DECLARE_LIST(Type, Record)                                                        \
    YARNSTOK_API AbifResult ABIFData_Add_##Type(AbifData* data, int32_t count,                     \
                                                const Record* records);                            \
    YARNSTOK_API AbifResult ABIFData_GetAt_##Type(AbifData* data, int32_t index,                   \
                                                  Record* destination);                            \
    YARNSTOK_API int32_t ABIFData_GetCount_##Type(AbifData* data);                                 \
    YARNSTOK_API AbifResult ABIFData_SetLimit_##Type(AbifData* data, int32_t limit);

YARNSTOK_DECLARE_LIST(MyFax, CAbifMyFaxData)
YARNSTOK_DECLARE_LIST(MyFaxGroup, CAbifMyFaxGroupData)
YARNSTOK_DECLARE_LIST(Fax, CAbifFaxData)
YARNSTOK_DECLARE_LIST(FaxGroup, CAbifFaxGroupData)
YARNSTOK_DECLARE_LIST(EMail, CAbifEMailData)
YARNSTOK_DECLARE_LIST(EMailGroup, CAbifEMailGroupData)
YARNSTOK_DECLARE_LIST(ServerAddress, CAbifServerAddressData)
YARNSTOK_DECLARE_LIST(EMailSubject, CAbifEMailSubjectData)
YARNSTOK_DECLARE_LIST(EMailBody, CAbifEMailBodyData)

#undef YARNSTOK_DECLARE_LIST

#ifdef __cplusplus
}
#endif

#endif /* YARNSTOK_H */
