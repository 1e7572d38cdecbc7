/*
 * Compares list texts in two steps: each UTF-16 text becomes a string of code points with its
 * width variants replaced, then the two strings are collated under a locale object that the
 * collator owns and frees. A caller that compares the same texts repeatedly can fold them once and
 * use CompareFolded. CompareListTexts goes through one shared collator, whose locale is fixed at
 * the first call.
 */
#include "AddressBook/ui/text_compare.h"

#include <wchar.h>

#include <algorithm>
#include <iterator>

namespace {

struct WidthForm {
    char32_t form;
    char32_t ordinary;
};
// FoldOne searches this table by halves, so its entries must stay in ascending order of form; the
// first one also gives the quick exit for lower characters.
constexpr WidthForm kWidthForms[] = {
#include "AddressBook/ui/width_forms.inc"
};

char32_t FoldOne(char32_t c) {
    if (c < kWidthForms[0].form)
        return c;
    const auto* end = std::end(kWidthForms);
    const auto* at = std::lower_bound(std::begin(kWidthForms), end, c,
                                      [](const WidthForm& w, char32_t v) { return w.form < v; });
    return at != end && at->form == c ? at->ordinary : c;
}

} // namespace

CTextCollator::CTextCollator(const char* locale_name) {
    locale_ = newlocale(LC_COLLATE_MASK, locale_name ? locale_name : "", locale_t(0));
    if (locale_ == locale_t(0))
        locale_ = newlocale(LC_COLLATE_MASK, "C", locale_t(0));
}

CTextCollator::~CTextCollator() {
    if (locale_ != locale_t(0))
        freelocale(locale_);
}

std::wstring CTextCollator::FoldWidth(const std::u16string& text) {
    std::wstring out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // A surrogate pair becomes one code point: D83D DE00 gives 10000 + F400 + 200 = 1F600 (all
        // hex). An unpaired half goes through unchanged.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        out.push_back(wchar_t(FoldOne(c)));
    }
    return out;
}

int CTextCollator::Compare(const std::u16string& a, const std::u16string& b) const {
    return CompareFolded(FoldWidth(a), FoldWidth(b));
}

int CTextCollator::CompareFolded(const std::wstring& a, const std::wstring& b) const {
    const int r = locale_ != locale_t(0) ? wcscoll_l(a.c_str(), b.c_str(), locale_)
                                         : wcscmp(a.c_str(), b.c_str());
    return r < 0 ? -1 : r > 0 ? 1 : 0;
}

const CTextCollator& ListCollator() {
    static const CTextCollator collator;
    return collator;
}

int CompareListTexts(const std::u16string& a, const std::u16string& b) {
    return ListCollator().Compare(a, b);
}
