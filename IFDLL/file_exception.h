// CFileException: a failed file operation of the library's file classes, as
// the framework's file exception carries it: a cause code, the Windows error
// number (what the file operations return to their callers) and the file.
#pragma once

#include <cstdint>
#include <string>

#include "platform/winerror/winerror.h"

namespace yarnstok {

class CFileException : public kv::winerror::FileError {
public:
    // The framework's cause codes, which the log lines carry.
    enum Cause : int {
        none = 0,
        genericException = 1,
        fileNotFound = 2,
        badPath = 3,
        tooManyOpenFiles = 4,
        accessDenied = 5,
        invalidFile = 6,
        removeCurrentDir = 7,
        directoryFull = 8,
        badSeek = 9,
        hardIO = 10,
        sharingViolation = 11,
        lockViolation = 12,
        diskFull = 13,
        endOfFile = 14,
    };

    CFileException(uint32_t os_error, std::string file_name, const std::string& what);

    // From errno after a failed call on file_name (operation names the call
    // for the message).
    static CFileException FromErrno(int error, const std::string& operation,
                                    const std::string& file_name);
    // From a failure of a shared file helper.
    static CFileException FromFileError(const kv::winerror::FileError& e,
                                        const std::string& file_name);

    // The cause that the framework gives a Windows error number.
    static int CauseOf(uint32_t os_error);

    int m_cause;
    uint32_t m_lOsError;
    std::string m_strFileName;
};

} // namespace yarnstok
