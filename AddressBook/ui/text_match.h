// The one matcher of the list's texts: the search dialog's request, the
// search box's filter and the type-ahead look for rows through it.
#pragma once

#include <string>
#include <vector>

namespace text_match {

enum Mode {
    kAny = 0,    // some text contains some word
    kAll = 1,    // every word is contained in some text
    kNone = 2,   // no text contains any word
    kStarts = 3, // some text begins with some word
    kEnds = 4,   // some text ends with some word
};

} // namespace text_match

// texts: the cell texts of one row; words: the search words. Unless
// match_case is set both are folded to lower case first. With no words
// modes 1 and 2 are true and the others false; another mode is never true.
bool MatchTexts(const std::vector<std::u16string>& texts, const std::vector<std::u16string>& words,
                int mode, bool match_case);

// The runs of characters between blanks, appended to words; false for an
// empty text.
bool SplitWords(const std::u16string& text, std::vector<std::u16string>& words);

// A text folded to lower case as the matcher compares it.
std::u16string FoldCase(const std::u16string& text);
