// UTF-16 texts of the library to and from wxString: platform/ui's.
#pragma once

#include "IFDLL/utf16.h"
#include "platform/ui/wx_text.h"

namespace yarnstok {

using kv::ui::FromWx;
using kv::ui::ToWx;

} // namespace yarnstok
