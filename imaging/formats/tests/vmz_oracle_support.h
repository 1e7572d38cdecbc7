// The Vmz tests' independent reader (vmz_reader.py beside this file), called
// through the system's Python: it decodes -lh4- streams and whole documents
// and fails on anything that does not fit the file layout.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vmz_oracle {

struct Result {
    bool ok = false;
    std::string error;                         // the reader's complaint when !ok
    std::map<std::string, std::string> values; // its key=value lines

    // The value of `key` as a number; a test failure when it is missing.
    int64_t num(const std::string& key) const;
    std::string str(const std::string& key) const;
    bool has(const std::string& key) const { return values.count(key) != 0; }
};

// Runs the Python program `name` of this folder with `args`; its key=value
// lines are the values.
Result run_script(const std::string& name, std::vector<std::string> args);

// Reads the document at `path`; with `extract_dir`, the reader also writes
// object<N>.bin, thumb<N>.bmp and descriptors.bin there.
Result read(const std::string& path, const std::string& extract_dir = "");

// Decodes a raw -lh4- stream of `size` output bytes into `out_path`.
Result lzh_decode(const std::string& in_path, const std::string& out_path, size_t size);

// A Python program that wraps raw T.6 data as a one-strip little-endian TIFF
// (1 is black), so that libtiff's tools can decode a page's MMR object:
// argv is the data file, the TIFF to write, the width and the height.
extern const char* const kWrapG4Script;

} // namespace vmz_oracle
