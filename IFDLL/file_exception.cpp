/*
 * Turns a failed file operation into an exception that carries the Windows error number and the
 * framework cause derived from it. Both factories end in the one constructor, which calls CauseOf,
 * so the mapping lives in a single place.
 */
#include "IFDLL/file_exception.h"

namespace yarnstok {

using namespace kv::winerror;

CFileException::CFileException(uint32_t os_error, std::string file_name, const std::string& what)
    : FileError(os_error, what), m_cause(CauseOf(os_error)), m_lOsError(os_error),
      m_strFileName(std::move(file_name)) {}

CFileException CFileException::FromErrno(int error, const std::string& operation,
                                         const std::string& file_name) {
    // The base class translates errno; only its number and message are taken over from this
    // temporary.
    const FileError e = FileError::FromErrno(error, operation, file_name);
    return CFileException(e.code(), file_name, e.what());
}

CFileException CFileException::FromFileError(const FileError& e, const std::string& file_name) {
    return CFileException(e.code(), file_name, e.what());
}

// Several numbers share a cause, so the number cannot be recovered from it: ERROR_FILE_EXISTS and
// ERROR_ACCESS_DENIED both give accessDenied. The causes directoryFull and badSeek are never
// returned.
int CFileException::CauseOf(uint32_t os_error) {
    switch (os_error) {
    case 0:
        return none;
    case ERROR_FILE_NOT_FOUND:
        return fileNotFound;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
        return badPath;
    case ERROR_TOO_MANY_OPEN_FILES:
        return tooManyOpenFiles;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_FILE_EXISTS:
        return accessDenied;
    case ERROR_INVALID_HANDLE:
        return invalidFile;
    case ERROR_DIR_NOT_EMPTY:
        return removeCurrentDir;
    case ERROR_WRITE_FAULT:
    case ERROR_READ_FAULT:
        return hardIO;
    case ERROR_SHARING_VIOLATION:
        return sharingViolation;
    case ERROR_LOCK_VIOLATION:
        return lockViolation;
    case ERROR_DISK_FULL:
        return diskFull;
    case ERROR_HANDLE_EOF:
        return endOfFile;
    default:
        return genericException;
    }
}

} // namespace yarnstok
