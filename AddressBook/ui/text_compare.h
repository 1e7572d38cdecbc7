// The one comparison of texts for every sorted list of the editor (the
// record list, the detail pane's sections, the dialogs' lists): the user's
// collation order (LC_COLLATE of the environment), ignoring character width
// only: full-width and half-width forms compare as their ordinary forms,
// case still counts.
#pragma once

#include <locale.h>

#include <string>

class CTextCollator {
public:
    // The collation of locale_name ("" the user's environment); one that
    // cannot be loaded gives that of "C".
    explicit CTextCollator(const char* locale_name = "");
    ~CTextCollator();
    CTextCollator(const CTextCollator&) = delete;
    CTextCollator& operator=(const CTextCollator&) = delete;

    // Negative, 0 or positive as a sorts before, with or after b.
    int Compare(const std::u16string& a, const std::u16string& b) const;

    // The same over texts folded already (FoldWidth).
    int CompareFolded(const std::wstring& a, const std::wstring& b) const;

    // The text with its full-width and half-width forms folded to the
    // ordinary ones, as code points for the collation.
    static std::wstring FoldWidth(const std::u16string& text);

private:
    locale_t locale_ = locale_t(0);
};

// The collator of the user's environment, made on first use.
const CTextCollator& ListCollator();
int CompareListTexts(const std::u16string& a, const std::u16string& b);
