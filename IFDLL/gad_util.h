// CGADUtil: the PC-fax book file operations behind the AbifGADFile_ exports.
// Each opens its own CGADFile, works and closes it; file failures are logged
// in the GAD category and returned as their Windows error numbers.
#pragma once

#include <cstdint>
#include <string>

#include "IFDLL/abif_data.h"
#include "IFDLL/gad_file.h"

namespace yarnstok {

class CGADUtil {
public:
    // Reads the book at path into data; a file that cannot be opened leaves
    // data as it was.
    static uint32_t Read(const std::string& path, CAbifData& data);
    // Replaces the book by data's PC-fax lists.
    static uint32_t Write(const std::string& path, const CAbifData& data);
    // The editor's save: writes edited unless the file changed since it was
    // read as baseline (then flags decide: ABIF_UPDATE_ASK asks,
    // ABIF_UPDATE_KEEP_CHANGED refuses); result receives the book as written.
    static uint32_t Update(const std::string& path, const CAbifData& baseline,
                           const CAbifData& edited, CAbifData& result, uint32_t flags);
    // Appends data's records under free numbers.
    static uint32_t Add(const std::string& path, const CAbifData& data);
    // The book held open as a writer; null when it cannot be.
    static CGADFile* Lock(const std::string& path);
    static void Unlock(CGADFile* file);
};

} // namespace yarnstok
