// Numbers of the strings the document shows (texts in AddressBook/res).
#pragma once

#include <cstdint>

namespace doc_string {

inline constexpr uint32_t kDeleteQuestion = 101; // "Do you want to delete the selected data?"
inline constexpr uint32_t kRetrievalSuccessful = 109;
inline constexpr uint32_t kBackupQuestion = 117; // "...overwrite the data on the device?"
inline constexpr uint32_t kMemberLimit = 118; // "Cannot add. Maximum number of members exceeded."
inline constexpr uint32_t kDataLimit = 119;   // "Error: Maximum number of data exceeded. ..."
inline constexpr uint32_t kSaveSuccessful = 127;
inline constexpr uint32_t kNewFileQuestion = 129;
inline constexpr uint32_t kOpenFileQuestion = 130;
inline constexpr uint32_t kScannerInUse = 135;
inline constexpr uint32_t kBookInUse = 136;
inline constexpr uint32_t kCaption = 57344;         // the program's title
inline constexpr uint32_t kColumnTitleBase = 61213; // + column id
inline constexpr uint32_t kSaveQuestion = 61243;
inline constexpr uint32_t kPcFaxExtension = 61249; // "kvd"
inline constexpr uint32_t kPcFaxFilter = 61270;
inline constexpr uint32_t kCopyName = 61280;         // "Copy - %s"
inline constexpr uint32_t kCopyNameNumbered = 61281; // "Copy (%d) - %s"
inline constexpr uint32_t kRetrieveQuestion = 61286;
inline constexpr uint32_t kImportCompleted = 61309;
inline constexpr uint32_t kCannotRead = 61314;
inline constexpr uint32_t kCannotWrite = 61315;
inline constexpr uint32_t kBackupCompleted = 61316;
inline constexpr uint32_t kExportCompleted = 61347;
inline constexpr uint32_t kRestoreCompleted = 61348;
inline constexpr uint32_t kNoConnection = 61349;
// A PC-fax book named at start that cannot be read: its name and why.
inline constexpr uint32_t kCannotReadNamed = 61352;
inline constexpr uint32_t kDamagedFile = 61353;
inline constexpr uint32_t kNoSuchFile = 61354;
inline constexpr uint32_t kAccessDenied = 61355;
inline constexpr uint32_t kFileInUse = 61356;
inline constexpr uint32_t kFileError = 61357; // "Error %d."

} // namespace doc_string
