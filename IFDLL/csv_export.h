// Writing one list of a container as a CSV file (no header line, the ANSI
// code page, no byte-order mark).
#pragma once

#include <cstdint>
#include <string>

#include "IFDLL/abif_data.h"

namespace yarnstok {

// Export kinds: which list is written.
enum ExportKind : int32_t { kExportMyFax = 1, kExportFax = 2, kExportEMail = 4 };

// Writes the list of kind to path through a temporary file and a rename.
// Returns 0; ABIF_ERR_FAILED for another kind (the file is not touched);
// ABIF_ERR_NO_MEMORY; or the Windows number of a file error, the previous
// file then kept.
uint32_t ExportCsv(const std::string& path, int32_t kind, const CAbifData& data);

} // namespace yarnstok
