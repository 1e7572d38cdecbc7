// Whether a window's static texts show their texts whole: each shown label
// at least as wide and as high as the toolkit asks for its text, unwrapped,
// at the display's font. A label held to a template's size by a sizer wraps
// a longer text and shows only the lines its height holds.
#pragma once

#include <wx/window.h>

#include <string>

namespace kv::test {

// One line per shown static text below top (top itself included) that is
// smaller than its text needs: "" when every one holds its text.
std::string DescribeCutLabels(wxWindow* top);

} // namespace kv::test
