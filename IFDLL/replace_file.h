// CReplaceFile: a file the user keeps, written as a stdio stream over the
// shared replacement file (kv::paths::ReplacementFile: a temporary file in
// the same folder, renamed over the target only when Commit succeeds). Until
// then, and after any failure, the previous file stays as it was.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "platform/paths/replace_file.h"

namespace yarnstok {

class CReplaceFile {
public:
    explicit CReplaceFile(std::string target);
    ~CReplaceFile(); // removes the temporary file unless committed
    CReplaceFile(const CReplaceFile&) = delete;
    CReplaceFile& operator=(const CReplaceFile&) = delete;

    // Creates the temporary file; throws kv::winerror::FileError.
    std::FILE* Open();
    // Flushes, syncs and renames over the target; throws kv::winerror::FileError.
    void Commit();
    const std::string& target() const { return target_; }

private:
    std::string target_;
    std::unique_ptr<kv::paths::ReplacementFile> file_;
    std::FILE* stream_ = nullptr;
};

} // namespace yarnstok
