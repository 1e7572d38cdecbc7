// The device's character rules for text fields, and the two messages that
// refuse a field: every entry, group and message dialog checks its texts
// with these before it accepts. Message boxes of the dialogs go through
// DoMessageBox: the program's title as caption, the text's string number
// in the prompt log.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Character kinds of CheckInputChars.
namespace input_kind {
inline constexpr uint16_t kPrintable = 0;     // 0x20 to 0x7E
inline constexpr uint16_t kPrintableOrLf = 1; // the same, or a line feed
inline constexpr uint16_t kLetter = 2;        // A-Z a-z
inline constexpr uint16_t kDigit = 3;         // 0-9
inline constexpr uint16_t kLetterOrDigit = 4; // A-Z a-z 0-9
} // namespace input_kind

// String numbers of the messages and field names the dialogs use.
namespace dlg_string {
inline constexpr uint32_t kNotSelected = 116; // "The members have not been selected..."
inline constexpr uint32_t kMemberFull = 118;  // "Cannot add. Maximum number of members exceeded."
inline constexpr uint32_t kDataFull = 119;    // "Error: Maximum number of data exceeded. ..."
inline constexpr uint32_t kSameFax = 120;   // "The same Name and Phone Number already exists. ..."
inline constexpr uint32_t kSameEmail = 121; // "The same Name and E-Mail Address ..."
inline constexpr uint32_t kFillIn = 123;    // "Fill in\n\n"
inline constexpr uint32_t kAddressId = 124; // "Address ID"
inline constexpr uint32_t kGroupId = 126;   // "Group ID"
inline constexpr uint32_t kSubjectLine = 131; // "Subject Line"
inline constexpr uint32_t kMessageBody = 132; // "Message Body"
inline constexpr uint32_t kSpeedDialNumber = 134;
inline constexpr uint32_t kTitle = 57344;       // the program's title, every box's caption
inline constexpr uint32_t kId = 61215;          // "ID"
inline constexpr uint32_t kName = 61216;        // "Name"
inline constexpr uint32_t kPhoneNumber = 61219; // "Phone Number"
inline constexpr uint32_t kEmailAddress = 61220;
inline constexpr uint32_t kGroupName = 61247;    // "Group Name"
inline constexpr uint32_t kInvalidChars = 61282; // "Invalid characters in %s."
inline constexpr uint32_t kHintPrintable = 61283;
inline constexpr uint32_t kHintEmail = 61284;
inline constexpr uint32_t kHintHost = 61285;
inline constexpr uint32_t kIdTaken = 61300; // "The specified ID already exists. ..."
inline constexpr uint32_t kHintFaxNumber = 61341;
inline constexpr uint32_t kRange = 61342;   // "Please specify the number within the range ..."
inline constexpr uint32_t kIllegal = 61343; // "The value of %s is illegal."
inline constexpr uint32_t kTooLong =
    61716; // the framework's "Please enter no more than %1 characters."
} // namespace dlg_string

// What a text field may hold (a kind of CheckInputChars and the units it
// takes besides) and the hint its refusal gives.
struct InputRule {
    uint16_t kind = input_kind::kPrintable;
    std::u16string_view extra;
    uint32_t hint = dlg_string::kHintPrintable;
};

// True when every UTF-16 unit of text passes kind or occurs in extra (an
// empty text passes); kinds other than 0 to 4 pass anything.
bool CheckInputChars(std::u16string_view text, std::u16string_view extra, uint16_t kind);

// The texts of the two refusals.
std::u16string InvalidCharMessageText(uint32_t field_name, uint32_t hint);
std::u16string IdRangeMessageText(int highest);

// A message box of the editor's dialogs (owner a wxWindow* or null): the
// program's title as caption; the answer (IDOK, IDCANCEL, IDYES, IDNO).
int DoMessageBox(void* owner, uint32_t message_id, const std::u16string& text, uint32_t style);

// The refusals as OK boxes; the caller then selects and focuses the field.
void ShowInvalidCharMessage(void* owner, uint32_t field_name, uint32_t hint);
void ShowIdRangeMessage(void* owner, int highest);

// The number an id text begins with (0 when it begins with none), as the
// dialogs read their id edits.
int LeadingNumber(std::u16string_view text);
