/*
 * Keeps one temporary file per handle and carries it from writing to reading. The status field
 * drives this: naming gives 1 or 2, the first write opens the file and gives 3, and the first read
 * closes that stream, reopens the file and gives 4. Closing or deleting returns to 2, so one
 * handle can serve file after file. The count field changes meaning on the way, from bytes written
 * to bytes unread, and that tells a reader where to stop.
 */
#include "imaging/pdf/formatlib/fmtlib_pdf_disk.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

// Turns errno into -11 for ENOMEM and -10 for the rest, so errno must still be that of the failed
// call. Callers save it before tracing and put it back, because tracing may change it.
int open_error() {
    return errno == ENOMEM ? -11 : -10;
}

// Gives the handle its own copy of `path`; false when there is no memory.
bool set_path(FMTLIBPdfDiskParam* disk, const char* path) {
    // The copy is made before the old path is freed, so a failure leaves the handle's path as it
    // was.
    char* copy = ::strdup(path);
    if (!copy) {
        return false;
    }
    std::free(disk->path);
    disk->path = copy;
    return true;
}

} // namespace

// Looks only at the first letter of mode: 'w' creates a new file, anything else opens for reading.
// The caller closes the returned stream.
FILE* FmtLibPdfDiskOpenFile(const char* path, const char* mode) {
    if (!path || !mode) {
        errno = EINVAL;
        return nullptr;
    }
    int fd = -1;
    if (mode[0] == 'w') {
        // A leftover (or a link planted at the name) goes first; O_EXCL then
        // refuses whatever appears there in between.
        if (::unlink(path) != 0 && errno != ENOENT) {
            return nullptr;
        }
        fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    } else {
        // O_NONBLOCK keeps open() from hanging on a FIFO that has no writer. Once fstat() has
        // shown a regular file, the flag is taken off again.
        fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
        struct stat st {};
        if (fd >= 0 && (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
            ::close(fd);
            errno = EINVAL;
            return nullptr;
        }
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        }
    }
    if (fd < 0) {
        return nullptr;
    }
    FILE* fp = ::fdopen(fd, mode[0] == 'w' ? "wb" : "rb");
    if (!fp) {
        // close() may change errno, so the reason fdopen() failed is kept across it.
        int e = errno;
        ::close(fd);
        errno = e;
    }
    return fp;
}

int FmtLibPdfDiskInit(FMTLIBPdfDiskParam** disk) {
    if (!disk) {
        FmtLibPdfTrace("FmtLibPdfDiskInit() Data error(disk_point).\n");
        return -3;
    }
    auto* p = static_cast<FMTLIBPdfDiskParam*>(std::calloc(1, sizeof(FMTLIBPdfDiskParam)));
    if (!p) {
        FmtLibPdfTrace("FmtLibPdfDiskInit() malloc() error(FMTLIBPdfDiskParam).\n");
        return -1;
    }
    *disk = p;
    return 0;
}

// Releases the handle but leaves the file on disk; FmtLibPdfDiskDelete() has to come first when
// the file should go too.
int FmtLibPdfDiskEnd(FMTLIBPdfDiskParam* disk) {
    if (!disk) {
        FmtLibPdfTrace("FmtLibPdfDiskEnd() Data error(pparam).\n");
        return -3;
    }
    // The owner closes or deletes first; a stream still open is closed here
    // all the same, so that no descriptor outlives its handle.
    if (disk->fp) {
        std::fclose(disk->fp);
    }
    std::free(disk->path);
    std::free(disk);
    return 0;
}

// Names the file once in the handle's life, since only status 0 is accepted. Nothing is created on
// disk yet; the first write does that.
int FmtLibPdfDiskSetParam(FMTLIBPdfDiskParam* disk, int number, const char* folder,
                          const char* name) {
    if (!disk || !name) {
        FmtLibPdfTrace("FmtLibPdfDiskSetParam() Data error(pparam, name).\n");
        return -3;
    }
    if (disk->status != 0) {
        FmtLibPdfTrace("FmtLibPdfDiskSetParam() Status error(status = %d).\n", disk->status);
        return -2;
    }
    // A missing folder is no error here: status 1 lets closing and deleting succeed, while reads,
    // writes and size queries return -12.
    if (!folder || !*folder) {
        disk->status = 1;
        disk->fp = nullptr;
        disk->count = 0;
        return 0;
    }
    // One trailing slash is dropped because the format adds its own: folder "/work/", number 7 and
    // name "encryptor" give "/work/7encryptor".
    size_t len = std::strlen(folder);
    if (folder[len - 1] == '/') {
        --len;
    }
    const int n = std::snprintf(nullptr, 0, "%.*s/%d%s", int(len), folder, number, name);
    char* path = n < 0 ? nullptr : static_cast<char*>(std::malloc(size_t(n) + 1));
    if (!path) {
        FmtLibPdfTrace("FmtLibPdfDiskSetParam() malloc() error(path).\n");
        return -1;
    }
    std::snprintf(path, size_t(n) + 1, "%.*s/%d%s", int(len), folder, number, name);
    std::free(disk->path);
    disk->path = path;
    disk->status = 2;
    disk->fp = nullptr;
    disk->count = 0;
    return 0;
}

// Opens the stream but leaves status and count to the caller. The handle must already have a path.
int FmtLibPdfDiskLocalFopen(FMTLIBPdfDiskParam* disk, const char* mode) {
    disk->fp = FmtLibPdfDiskOpenFile(disk->path, mode);
    if (!disk->fp) {
        int e = errno;
        FmtLibPdfTrace("FmtLibPdfDiskLocalFopen() : fopen() error.\n");
        FmtLibPdfTrace("Can't open \"%s\", errno = %d.\n", disk->path, e);
        errno = e;
        return open_error();
    }
    return 0;
}

// Appends to the file. The first call after naming, closing or deleting creates it afresh, which
// discards earlier content. A handle that is reading must be closed before it can write again.
int FmtLibPdfDiskWrite(FMTLIBPdfDiskParam* disk, const void* data, int32_t size) {
    if (!disk || !data || size < 0) {
        FmtLibPdfTrace("FmtLibPdfDiskWrite() Data error(pparam, buf).\n");
        return -3;
    }
    if (disk->status == 1) {
        FmtLibPdfTrace("FmtLibPdfDiskWrite() No HDD Error!!!\n");
        return -12;
    }
    if (disk->status == 2) {
        int r = FmtLibPdfDiskLocalFopen(disk, "wb");
        if (r < 0) {
            return r;
        }
        disk->count = 0;
    } else if (disk->status != 3) {
        FmtLibPdfTrace("FmtLibPdfDiskWrite() Status error(status = %d).\n", disk->status);
        return -2;
    }
    disk->status = 3;
    // The file exists by now, so writing zero bytes still leaves an empty file that can be read
    // back.
    if (size == 0) {
        return 0;
    }
    // The total must fit the 32-bit count. With 2147483000 bytes written, 647 more are accepted
    // and 648 are refused before anything reaches the stream.
    if (int64_t(disk->count) + size > INT32_MAX) {
        FmtLibPdfTrace("FmtLibPdfDiskWrite() Data error(pparam, buf).\n");
        return -3;
    }
    if (std::fwrite(data, 1, size_t(size), disk->fp) != size_t(size)) {
        int e = errno;
        FmtLibPdfTrace("FmtLibPdfDiskWrite() : fwrite() error.\n");
        FmtLibPdfTrace("Can't write to \"%s\", errno = %d.\n", disk->path, e);
        errno = e;
        return open_error();
    }
    disk->count += size;
    return 0;
}

// Overwrites bytes in a file still being written, then returns to the end so that the next plain
// write appends. The count is not raised, so the patch must stay within what has been written;
// bytes beyond that would not be read back.
int FmtLibPdfDiskSeekWrite(FMTLIBPdfDiskParam* disk, long offset, int origin, const void* data,
                           int32_t size) {
    if (!disk || !data || size < 0) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() Data error(pparam, buf).\n");
        return -3;
    }
    if (disk->status == 1) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() No HDD Error!!!\n");
        return -12;
    }
    if (disk->status != 3) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() Status error(status = %d).\n", disk->status);
        return -2;
    }
    if (std::fseek(disk->fp, offset, origin) != 0) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() : fseek() error.\n");
        FmtLibPdfTrace("Can't seek \"%s\", errno = %d.\n", disk->path, errno);
        return -10;
    }
    bool written = std::fwrite(data, 1, size_t(size), disk->fp) == size_t(size);
    // The next fseek() can change errno, so the write's own error is kept. That seek is made even
    // after a failed write, to restore the position.
    int e = errno;
    if (std::fseek(disk->fp, 0, SEEK_END) != 0) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() : fseek() error.\n");
        FmtLibPdfTrace("Can't seek \"%s\", errno = %d.\n", disk->path, errno);
        return -10;
    }
    if (!written) {
        FmtLibPdfTrace("FmtLibPdfDiskSeekWrite() : fwrite() error.\n");
        FmtLibPdfTrace("Can't write to \"%s\", errno = %d.\n", disk->path, e);
        return e == ENOMEM ? -11 : -10;
    }
    return 0;
}

// Hands out at most count bytes. After 3000 bytes written, reads with a 1024-byte buffer return
// 1024, 1024, 952 and then 0.
int FmtLibPdfDiskRead(FMTLIBPdfDiskParam* disk, void* buffer, int32_t size) {
    if (!disk || !buffer || size < 0) {
        FmtLibPdfTrace("FmtLibPdfDiskRead() Data error(pparam, buf).\n");
        return -3;
    }
    if (disk->status == 1) {
        FmtLibPdfTrace("FmtLibPdfDiskRead() No HDD Error!!!\n");
        return -12;
    }
    if (disk->status == 2) {
        // Opening here does not measure the file: after naming or closing, count is 0 and the read
        // returns 0. FmtLibPdfDiskOpen() is the call that finds the length of an existing file.
        int r = FmtLibPdfDiskLocalFopen(disk, "rb");
        if (r < 0) {
            return r;
        }
    } else if (disk->status == 3) {
        // What was written becomes what is to be read.
        if (std::fclose(disk->fp) != 0) {
            // fclose() flushes buffered data, so a failure can mean an incomplete file. The stream
            // is gone in either case.
            disk->fp = nullptr;
            disk->status = 2;
            FmtLibPdfTrace("FmtLibPdfDiskWrite() : fclose() error.\n");
            FmtLibPdfTrace("errno = %d\n", errno);
            return -10;
        }
        disk->fp = nullptr;
        int r = FmtLibPdfDiskLocalFopen(disk, "rb");
        if (r < 0) {
            disk->status = 2;
            disk->count = 0;
            return r;
        }
    } else if (disk->status != 4) {
        FmtLibPdfTrace("FmtLibPdfDiskRead() Status error(status = %d).\n", disk->status);
        return -2;
    }
    disk->status = 4;
    if (disk->count == 0 || size == 0) {
        return 0;
    }
    const size_t want = size_t(size < disk->count ? size : disk->count);
    const size_t got = std::fread(buffer, 1, want, disk->fp);
    if (got < want && std::ferror(disk->fp)) {
        FmtLibPdfTrace("FmtLibPdfDiskRead() : fread() error.\n");
        FmtLibPdfTrace("Can't read \"%s\", errno = %d.\n", disk->path, errno);
        return -10;
    }
    if (int64_t(got) > disk->count) {
        FmtLibPdfTrace("FmtLibPdfDiskRead() size = %d, ret_cnt = %d.\n", size, int(got));
        return -3;
    }
    disk->count -= int32_t(got);
    return int(got);
}

// Reads an existing file from its start, with count set to its whole length. The handle keeps a
// copy of the path, so a later write or delete acts on this file and not on the one named at
// first.
int FmtLibPdfDiskOpen(FMTLIBPdfDiskParam* disk, const char* path) {
    if (!disk || !path) {
        FmtLibPdfTrace("FmtLibPdfDiskOpen() Data error(pparam, path).\n");
        return -3;
    }
    if (disk->status == 3 || disk->status == 4) {
        std::fclose(disk->fp);
        disk->fp = nullptr;
        disk->status = 2;
        disk->count = 0;
    } else if (disk->status != 2) {
        FmtLibPdfTrace("FmtLibPdfDiskOpen() Status error(status = %d).\n", disk->status);
        return -2;
    }
    // A caller may pass back the pointer from FmtLibPdfDiskGetFilePath(); the path is then already
    // in place.
    if (path != disk->path && !set_path(disk, path)) {
        FmtLibPdfTrace("FmtLibPdfDiskOpen() malloc() error(path).\n");
        return -1;
    }
    int r = FmtLibPdfDiskLocalFopen(disk, "rb");
    if (r < 0) {
        return r;
    }
    disk->status = 4;
    if (std::fseek(disk->fp, 0, SEEK_END) != 0) {
        FmtLibPdfTrace("FmtLibPdfDiskOpen() : fseek() error.\n");
        FmtLibPdfTrace("Can't seek \"%s\", errno = %d.\n", disk->path, errno);
        return -10;
    }
    long end = std::ftell(disk->fp);
    if (end < 0 || end > INT32_MAX) {
        FmtLibPdfTrace("FmtLibPdfDiskOpen() : ftell() error.\n");
        FmtLibPdfTrace("Can't tell \"%s\", errno = %d.\n", disk->path, errno);
        return -10;
    }
    std::rewind(disk->fp);
    disk->count = int32_t(end);
    return 0;
}

// Gives bytes written while writing and bytes left while reading. A closed file reports 0 even if
// it has content on disk.
int FmtLibPdfDiskGetSize(FMTLIBPdfDiskParam* disk, int32_t* size) {
    if (!disk || !size) {
        FmtLibPdfTrace("FmtLibPdfDiskGetSize() Data error(pparam, size).\n");
        return -3;
    }
    if (disk->status == 1) {
        FmtLibPdfTrace("FmtLibPdfDiskGetSize() No HDD Error!!!\n");
        return -12;
    }
    if (disk->status < 2 || disk->status > 4) {
        FmtLibPdfTrace("FmtLibPdfDiskGetSize() Status error(status = %d).\n", disk->status);
        return -2;
    }
    *size = disk->status == 2 ? 0 : disk->count;
    return 0;
}

int FmtLibPdfDiskClose(FMTLIBPdfDiskParam* disk) {
    if (!disk) {
        FmtLibPdfTrace("FmtLibPdfDiskClose() Data error(pparam).\n");
        return -3;
    }
    if (disk->status == 1 || disk->status == 2) {
        return 0;
    }
    if (disk->status != 3 && disk->status != 4) {
        FmtLibPdfTrace("FmtLibPdfDiskClose() Status error(status = %d).\n", disk->status);
        return -2;
    }
    // The handle is reset before the result is checked, since the stream is gone even when
    // fclose() fails. The failure is still reported, as buffered bytes may not have reached the
    // file.
    int r = std::fclose(disk->fp);
    disk->fp = nullptr;
    disk->status = 2;
    disk->count = 0;
    if (r != 0) {
        FmtLibPdfTrace("FmtLibPdfDiskWrite() : fclose() error.\n");
        FmtLibPdfTrace("errno = %d\n", errno);
        return -10;
    }
    return 0;
}

// The pointer belongs to the handle and dangles once FmtLibPdfDiskOpen() replaces the path or
// FmtLibPdfDiskEnd() frees it.
const char* FmtLibPdfDiskGetFilePath(FMTLIBPdfDiskParam* disk) {
    if (!disk) {
        FmtLibPdfTrace("FmtLibPdfDiskGetFilePath() Data error(pparam).\n");
        return nullptr;
    }
    if (disk->status < 2 || disk->status > 4) {
        FmtLibPdfTrace("FmtLibPdfDiskGetFilePath() Status error(status = %d).\n", disk->status);
        return nullptr;
    }
    return disk->path;
}

// Removes the file and leaves the handle named, ready for a new write. The result of unlink() is
// ignored, so deleting a file that was never created succeeds.
int FmtLibPdfDiskDelete(FMTLIBPdfDiskParam* disk) {
    if (!disk) {
        FmtLibPdfTrace("FmtLibPdfDiskDelete() Data error(pparam).\n");
        return -3;
    }
    if (disk->status == 1) {
        return 0;
    }
    if (disk->status < 2 || disk->status > 4) {
        FmtLibPdfTrace("FmtLibPdfDiskDelete() Status error(status = %d).\n", disk->status);
        return -2;
    }
    if (disk->fp) {
        std::fclose(disk->fp);
        disk->fp = nullptr;
    }
    disk->count = 0;
    disk->status = 2;
    ::unlink(disk->path);
    return 0;
}
