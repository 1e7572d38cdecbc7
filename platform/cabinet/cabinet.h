// Cabinet files through libmspack: the first member is unpacked into a
// private temporary file that is removed again on every path.
#pragma once

#include <string>

namespace kv::cabinet {

// A temporary file in a private folder of its own (mode 0700, the file 0600);
// the destructor removes both.
class TempFile {
public:
    TempFile() = default;
    ~TempFile() { reset(); }
    TempFile(TempFile&& o) noexcept;
    TempFile& operator=(TempFile&& o) noexcept;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    // Creates an empty file <folder>/<prefix>XXXXXX in a new private folder
    // of the temporary folder; false (and nothing left) on failure.
    bool create(const std::string& prefix);
    // Removes the file and its folder now.
    void reset() noexcept;

    bool empty() const { return path_.empty(); }
    const std::string& path() const { return path_; }

private:
    std::string path_, folder_;
};

// True when the file is a cabinet libmspack can open.
bool is_cabinet(const std::string& path);

enum class Extract {
    done,        // out holds the first member
    not_cabinet, // the file is not a cabinet (or cannot be read)
    failed,      // a cabinet whose member could not be unpacked; out is empty
};

// Unpacks the cabinet's first member (only that one) into a new TempFile
// named with prefix. member, when given, receives the member's stored name.
Extract extract_first_member(const std::string& cabinet_path, const std::string& prefix,
                             TempFile& out, std::string* member = nullptr);

} // namespace kv::cabinet
