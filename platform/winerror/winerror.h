// Windows error numbers in results. File operations report their failures to
// callers as the numbers a Windows program would see (2 file not found,
// 5 access denied, 32 sharing violation, 112 disk full, ...); this maps errno
// values onto them and carries them in one exception type.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace kv::winerror {

inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_TOO_MANY_OPEN_FILES = 4;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NOT_ENOUGH_MEMORY = 8;
inline constexpr uint32_t ERROR_WRITE_PROTECT = 19;
inline constexpr uint32_t ERROR_WRITE_FAULT = 29;
inline constexpr uint32_t ERROR_READ_FAULT = 30;
inline constexpr uint32_t ERROR_GEN_FAILURE = 31;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_LOCK_VIOLATION = 33;
inline constexpr uint32_t ERROR_HANDLE_EOF = 38;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_DISK_FULL = 112;
inline constexpr uint32_t ERROR_DIR_NOT_EMPTY = 145;
inline constexpr uint32_t ERROR_FILENAME_EXCED_RANGE = 206;
inline constexpr uint32_t ERROR_DIRECTORY = 267;

// The Windows number for an errno value; ERROR_GEN_FAILURE for one without
// a counterpart. 0 stays 0.
uint32_t FromErrno(int error);

// A failed file operation, with its Windows number and a message for logs.
class FileError : public std::runtime_error {
public:
    FileError(uint32_t code, const std::string& what, int error_number = 0)
        : std::runtime_error(what), code_(code), error_number_(error_number) {}
    // From errno after a failed call: "<operation> <path>: <strerror>".
    static FileError FromErrno(int error, const std::string& operation, const std::string& path);
    uint32_t code() const { return code_; }
    // The errno value the error came from, for callers with numbers of their
    // own; 0 when it came from none.
    int error_number() const { return error_number_; }

private:
    uint32_t code_;
    int error_number_;
};

} // namespace kv::winerror
