// Localised strings and message boxes: texts of the library's string table
// in the thread's language (CLangId), shown through the prompt stand-in with
// the caption of string 70 ("Warning").
#pragma once

#include <cstdint>
#include <string>

#include "IFDLL/lang_resource.h"

namespace yarnstok {

inline constexpr size_t kLangStringBuffer = 1024; // units, terminator included
inline constexpr uint32_t kCaptionStringId = 70;

// Copies string id, found in language with the fallback of FindLangResource,
// into buffer (kLangStringBuffer units), cut to 1023 units and terminated.
// Returns its length; 0 (and an empty buffer) when it is not found.
int LoadLangString(uint32_t id, char16_t* buffer, uint16_t language,
                   const CLangResources& module = CLangResources::Library());
// The same in the calling thread's language.
std::u16string LoadLangString(uint32_t id);

// A message box with string id as text; returns the button pressed
// (kv::ui::IDOK, IDCANCEL, IDYES, IDNO).
int LangMessageBox(uint32_t id, uint32_t style);
// The same with string id used as a printf format for the arguments (texts
// as UTF-8 char*). help is the caller's help context; 0 for none.
int LangMessageBoxFormat(uint32_t style, uint32_t help, uint32_t id, ...);

} // namespace yarnstok
