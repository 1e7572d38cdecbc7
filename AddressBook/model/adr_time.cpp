/*
 * Turns a time stamp into a local date and time text without seconds. The constructor takes both
 * pictures from the locale and strips the seconds from the time picture once; FormatDateTime then
 * converts with ToLocal and formats with the pictures. It reaches all three through virtual calls,
 * so a derived service can replace the zone or the pictures and keep the formatting.
 * AdrTimeService hands out the installed service or a default one.
 */
#include "AddressBook/model/adr_time.h"

#include <langinfo.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "AddressBook/model/utf16.h"

namespace {

std::shared_ptr<const CAdrTimeService>& Installed() {
    static std::shared_ptr<const CAdrTimeService> s;
    return s;
}

// Length of the strftime conversion starting at picture[i] == '%': flags,
// width and the E/O modifiers before the conversion letter.
size_t ConversionLength(const std::string& p, size_t i) {
    size_t j = i + 1;
    while (j < p.size() && std::strchr("_-0^#", p[j]))
        ++j;
    while (j < p.size() && p[j] >= '0' && p[j] <= '9')
        ++j;
    // The modifier is counted in the length, so "%OS" is one conversion of length 3 whose last
    // letter is still S.
    if (j < p.size() && (p[j] == 'E' || p[j] == 'O'))
        ++j;
    // When the picture ends before a conversion letter, the rest of it counts as the conversion,
    // which keeps the caller within the string.
    return j < p.size() ? j + 1 - i : p.size() - i;
}

} // namespace

CAdrTimeService::CAdrTimeService(const char* locale_name) {
    locale_ = newlocale(LC_TIME_MASK, locale_name ? locale_name : "", locale_t(0));
    // The name may denote a locale this system lacks; "C" then supplies the pictures.
    if (!locale_)
        locale_ = newlocale(LC_TIME_MASK, "C", locale_t(0));
    const char* d = locale_ ? nl_langinfo_l(D_FMT, locale_) : nullptr;
    const char* t = locale_ ? nl_langinfo_l(T_FMT, locale_) : nullptr;
    // The text from nl_langinfo_l belongs to the locale, so it is copied into the members. An
    // empty picture is replaced by a fixed one.
    date_picture_ = d && *d ? d : "%m/%d/%y";
    time_picture_ = RemoveSeconds(t && *t ? t : "%H:%M:%S");
}

CAdrTimeService::~CAdrTimeService() {
    if (locale_)
        freelocale(locale_);
}

int64_t CAdrTimeService::Now() const {
    return int64_t(std::time(nullptr));
}

bool CAdrTimeService::ToLocal(int64_t t, std::tm& out) const {
    // time_t can be narrower than 64 bits; without this check the cast could turn a far date into
    // a wrong one.
    if (t < std::numeric_limits<time_t>::min() || t > std::numeric_limits<time_t>::max())
        return false;
    const time_t tt = time_t(t);
    return localtime_r(&tt, &out) != nullptr;
}

std::u16string CAdrTimeService::FormatDateTime(int64_t t) const {
    if (t <= 0)
        return {};
    std::tm tm{};
    if (!ToLocal(t, tm))
        return {};
    char date[128];
    char time[128];
    const std::string dp = DatePicture();
    const std::string tp = TimePicture();
    // strftime_l answers 0 both for failure and for an empty result; an
    // empty picture is no use to the reader either.
    locale_t loc = locale_ ? locale_ : LC_GLOBAL_LOCALE;
    const size_t dn = strftime_l(date, sizeof date, dp.c_str(), &tm, loc);
    const size_t tn = strftime_l(time, sizeof time, tp.c_str(), &tm, loc);
    // A text too long for its 128-byte buffer also gives 0, so the result is empty rather than
    // half a date.
    if (dn == 0 || tn == 0)
        return {};
    return Utf8ToUtf16(std::string(date, dn) + " " + std::string(time, tn));
}

std::string CAdrTimeService::RemoveSeconds(const std::string& picture) {
    // Split into literal runs and conversions, then drop %S with its
    // separator and expand the compound time conversions.
    struct Piece {
        std::string text;
        bool conversion;
    };
    std::vector<Piece> pieces;
    for (size_t i = 0; i < picture.size();) {
        // "%%" is kept out of this branch, so an S after it is not taken for a seconds conversion.
        if (picture[i] == '%' && i + 1 < picture.size() && picture[i + 1] != '%') {
            const size_t n = ConversionLength(picture, i);
            const char letter = picture[i + n - 1];
            if (letter == 'T') {
                // Split into parts because the seconds inside %T cannot be removed otherwise; the
                // same holds for %r below.
                pieces.push_back({"%H", true});
                pieces.push_back({":", false});
                pieces.push_back({"%M", true});
            } else if (letter == 'r') {
                pieces.push_back({"%I", true});
                pieces.push_back({":", false});
                pieces.push_back({"%M", true});
                pieces.push_back({" ", false});
                pieces.push_back({"%p", true});
            } else {
                pieces.push_back({picture.substr(i, n), true});
            }
            i += n;
            continue;
        }
        const size_t n = picture[i] == '%' ? 2 : 1; // "%%" stays a literal
        // Neighbouring literal characters share one piece, so removing a separator takes all of
        // it, even when it is longer than one character.
        if (pieces.empty() || pieces.back().conversion)
            pieces.push_back({"", false});
        pieces.back().text += picture.substr(i, std::min(n, picture.size() - i));
        i += n;
    }
    for (size_t k = 0; k < pieces.size(); ++k) {
        const Piece& p = pieces[k];
        if (!p.conversion || p.text.back() != 'S')
            continue;
        // True when the last piece is a literal without a space, as in "%Hh%Mm%Ss". The seconds
        // and their unit go, and "%Hh%Mm" remains.
        const bool unit_after = k + 1 == pieces.size() - 1 && !pieces[k + 1].conversion &&
                                pieces[k + 1].text.find(' ') == std::string::npos;
        if (unit_after) {
            pieces.erase(pieces.begin() + std::ptrdiff_t(k), pieces.end());
        } else if (k > 0 && !pieces[k - 1].conversion) {
            // In "%I:%M:%S %p" the seconds are piece 4; pieces 3 and 4 go, leaving "%I:%M %p".
            pieces.erase(pieces.begin() + std::ptrdiff_t(k - 1),
                         pieces.begin() + std::ptrdiff_t(k + 1));
            // Two pieces are gone, so the next unread one is at k - 1, which the loop's ++k
            // reaches. With k = 1 the unsigned value wraps and ++k brings it back to 0.
            k -= 2;
        } else if (k + 1 < pieces.size() && !pieces[k + 1].conversion) {
            // Seconds with no literal before them take the separator after them instead, so
            // "%S:%M" becomes "%M".
            pieces.erase(pieces.begin() + std::ptrdiff_t(k),
                         pieces.begin() + std::ptrdiff_t(k + 2));
            --k;
        } else {
            pieces.erase(pieces.begin() + std::ptrdiff_t(k));
            --k;
        }
    }
    std::string out;
    for (const Piece& p : pieces)
        out += p.text;
    return out;
}

const CAdrTimeService& AdrTimeService() {
    const auto& s = Installed();
    if (s)
        return *s;
    // Built only when first needed and kept until the program ends, so the returned reference
    // stays valid.
    static const CAdrTimeService fallback;
    return fallback;
}

std::shared_ptr<const CAdrTimeService> SetAdrTimeService(std::shared_ptr<const CAdrTimeService> s) {
    // The reference from AdrTimeService does not keep an installed service alive; the pointer
    // returned here does so while the caller holds it.
    std::swap(Installed(), s);
    return s;
}
