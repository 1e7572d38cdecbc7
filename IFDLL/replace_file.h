// CReplaceFile: a file the user keeps, written to a temporary file in the
// same folder and renamed over the target only when Commit succeeds. Until
// then (and after any failure) the previous file stays as it was.
#pragma once

#include <cstdio>
#include <string>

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
    std::string temp_;
    std::FILE* file_ = nullptr;
    bool committed_ = false;
};

} // namespace yarnstok
