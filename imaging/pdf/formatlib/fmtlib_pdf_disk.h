// The format library's temporary files: one handle per file in the task's
// work folder, named "<folder>/<task number><name>" whatever the folder's
// path length. A handle without a work folder refuses every transfer ("No
// HDD"), so that files that need no temporary data can still be made.
//
// A file is created afresh (a leftover or a link at its name is removed
// first, then O_CREAT | O_EXCL | O_NOFOLLOW, mode 0600) and opened for
// reading with O_NOFOLLOW, so that nobody can point the library's writes or
// reads elsewhere through a planted link.
#pragma once

#include <cstdint>
#include <cstdio>

struct FMTLIBPdfDiskParam {
    uint8_t status; // 0 fresh, 1 no work folder, 2 named and closed, 3 writing, 4 reading
    char* path;     // owned; as long as the folder's path makes it
    FILE* fp;
    int32_t count; // writing: bytes written; reading: bytes not yet read
};

int FmtLibPdfDiskInit(FMTLIBPdfDiskParam** disk);
int FmtLibPdfDiskEnd(FMTLIBPdfDiskParam* disk);
int FmtLibPdfDiskSetParam(FMTLIBPdfDiskParam* disk, int number, const char* folder,
                          const char* name);
int FmtLibPdfDiskWrite(FMTLIBPdfDiskParam* disk, const void* data, int32_t size);
int FmtLibPdfDiskSeekWrite(FMTLIBPdfDiskParam* disk, long offset, int origin, const void* data,
                           int32_t size);
// The number of bytes read (0 when none remain), or a negative code.
int FmtLibPdfDiskRead(FMTLIBPdfDiskParam* disk, void* buffer, int32_t size);
int FmtLibPdfDiskOpen(FMTLIBPdfDiskParam* disk, const char* path);
int FmtLibPdfDiskGetSize(FMTLIBPdfDiskParam* disk, int32_t* size);
int FmtLibPdfDiskClose(FMTLIBPdfDiskParam* disk);
const char* FmtLibPdfDiskGetFilePath(FMTLIBPdfDiskParam* disk);
int FmtLibPdfDiskDelete(FMTLIBPdfDiskParam* disk);
// Mode "wb" creates the file afresh, "rb" opens it for reading.
int FmtLibPdfDiskLocalFopen(FMTLIBPdfDiskParam* disk, const char* mode);

// The same opening rules for a file the library names itself: a new file
// ("wb") or an existing one for reading ("rb"); null with errno set.
FILE* FmtLibPdfDiskOpenFile(const char* path, const char* mode);
