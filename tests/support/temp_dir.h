#pragma once

#include <string>

namespace kv::test {

// A private (0700) folder under $TMPDIR, removed with everything in it when the
// object goes. Creation failure is a thrown std::runtime_error: a test that
// cannot get a folder must not go on writing somewhere else.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "kvtest");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

// A TempDir that anyone may write to (mode 0777, no sticky bit): where files
// a check must refuse are put.
class OpenTempDir : public TempDir {
public:
    explicit OpenTempDir(const std::string& prefix = "kvopen");
};

} // namespace kv::test
