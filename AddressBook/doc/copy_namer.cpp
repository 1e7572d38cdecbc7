#include "AddressBook/doc/copy_namer.h"

#include "AddressBook/doc/doc_strings.h"
#include "AddressBook/model/adr_strings.h"

CCopyNamer::CCopyNamer()
    : copy_(AdrLoadString(doc_string::kCopyName)),
      numbered_(AdrLoadString(doc_string::kCopyNameNumbered)) {}

std::u16string CCopyNamer::CutText(std::u16string text, size_t units) {
    if (text.size() <= units)
        return text;
    size_t n = units;
    // A high surrogate whose low half would be cut off goes with it.
    if (n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF && text[n] >= 0xDC00 &&
        text[n] <= 0xDFFF)
        --n;
    text.resize(n);
    return text;
}

std::u16string CCopyNamer::Candidate(const std::u16string& name, int n) const {
    return CutText(n == 0 ? AdrFormat(copy_, {name}) : AdrFormat(numbered_, {name}, {n}),
                   kNameUnits);
}

std::u16string CCopyNamer::Take(const std::u16string& name) {
    // Names only come into use while a paste runs: a candidate found taken
    // stays taken, so the walk for a name goes on where it stopped.
    int& next = next_[name];
    for (; next < kCandidates; ++next) {
        std::u16string candidate = Candidate(name, next);
        if (used_.insert(candidate).second) {
            ++next;
            return candidate;
        }
    }
    used_.insert(name);
    return name;
}
