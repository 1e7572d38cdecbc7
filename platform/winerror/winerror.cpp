/*
 * Turns errno values into Windows numbers with one switch, and builds the exception that carries
 * the result. Several errno values share a number (EACCES, EPERM and EISDIR all give 5), so only
 * the errno kept in the exception tells them apart.
 */
#include "platform/winerror/winerror.h"

#include <cerrno>
#include <cstring>

namespace kv::winerror {

uint32_t FromErrno(int error) {
    switch (error) {
    case 0:
        return 0;
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
        return ERROR_PATH_NOT_FOUND;
    case EMFILE:
    case ENFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    case EACCES:
    case EPERM:
    case EISDIR:
        return ERROR_ACCESS_DENIED;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case ENOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    case EROFS:
        return ERROR_WRITE_PROTECT;
    case EIO:
        return ERROR_WRITE_FAULT;
    case EBUSY:
    case ETXTBSY:
    // On Linux EAGAIN has the same value, so it lands here too; a case of its own would not
    // compile.
    case EWOULDBLOCK:
        return ERROR_SHARING_VIOLATION;
    case EDEADLK:
    case ENOLCK:
        return ERROR_LOCK_VIOLATION;
    case EEXIST:
        return ERROR_FILE_EXISTS;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return ERROR_DISK_FULL;
    case ENOTEMPTY:
        return ERROR_DIR_NOT_EMPTY;
    case ENAMETOOLONG:
        return ERROR_FILENAME_EXCED_RANGE;
    default:
        return ERROR_GEN_FAILURE;
    }
}

FileError FileError::FromErrno(int error, const std::string& operation, const std::string& path) {
    // The qualified name is needed: inside the class, plain FromErrno finds the three-argument
    // member.
    return FileError(kv::winerror::FromErrno(error),
                     operation + " " + path + ": " + std::strerror(error), error);
}

} // namespace kv::winerror
