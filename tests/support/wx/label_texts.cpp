/*
 * Walks a window tree depth first and appends a line for each shown static text that is smaller
 * than its best size. One string goes by reference through the recursion, so a window's own line
 * precedes those of its children.
 */
#include "tests/support/wx/label_texts.h"

#include <wx/stattext.h>

namespace kv::test {

namespace {

void Collect(wxWindow* window, std::string& out) {
    // A hidden window ends the walk of its whole branch: a label marked shown inside a hidden
    // panel is not measured.
    if (window == nullptr || !window->IsShown())
        return;
    if (auto* label = dynamic_cast<wxStaticText*>(window)) {
        // wxGTK's best size of a static text is its text's, unwrapped.
        const wxSize needs = label->GetBestSize();
        const wxSize has = label->GetSize();
        if (!label->GetLabelText().empty() && (has.x < needs.x || has.y < needs.y))
            out += "\"" + label->GetLabelText().utf8_string() + "\" (" +
                   label->GetName().utf8_string() + ") is " + std::to_string(has.x) + " x " +
                   std::to_string(has.y) + " for a text of " + std::to_string(needs.x) + " x " +
                   std::to_string(needs.y) + "\n";
    }
    for (wxWindow* child : window->GetChildren())
        Collect(child, out);
}

} // namespace

std::string DescribeCutLabels(wxWindow* top) {
    std::string out;
    Collect(top, out);
    return out;
}

} // namespace kv::test
