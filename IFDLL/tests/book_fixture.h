// Address books for the file tests and benchmarks: deterministic records
// that fill their text fields (non-ASCII units included) and their member
// arrays, so that every field of the file formats is exercised.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "IFDLL/abif_data.h"

namespace yarnstok_test {

using namespace yarnstok;

// A text of exactly n units drawn from a mix of ASCII, Latin, CJK and
// Hangul, never a zero or a control unit of the PC-fax file.
inline std::u16string MixedText(std::mt19937& rng, size_t n) {
    static const char16_t kAlphabet[] = u"ABCxyz 0123-+#@éüßЖλ漢字東京한국어";
    const size_t k = sizeof kAlphabet / sizeof kAlphabet[0] - 1;
    std::u16string s;
    for (size_t i = 0; i < n; ++i)
        s.push_back(kAlphabet[rng() % k]);
    return s;
}

inline CAbifMyFaxData MyFaxEntry(std::mt19937& rng, uint16_t number) {
    namespace f = fields::myfax;
    CAbifMyFaxData r = {};
    SetField(&r, f::number, number);
    SetField(&r, f::name, MixedText(rng, 32));
    SetField(&r, f::phone, MixedText(rng, 50));
    SetField(&r, f::company, MixedText(rng, 64));
    SetField(&r, f::note, MixedText(rng, 254));
    SetField(&r, f::comm_mode, uint8_t(rng()));
    SetField(&r, f::update_time, int64_t(uint64_t(rng()) << 32 | rng()));
    SetField(&r, f::reserved, MixedText(rng, 64));
    return r;
}

inline CAbifMyFaxGroupData MyFaxGroup(std::mt19937& rng, uint16_t number, uint16_t entries) {
    namespace g = fields::myfax_group;
    CAbifMyFaxGroupData r = {};
    SetField(&r, g::number, number);
    SetField(&r, g::name, MixedText(rng, 32));
    SetField(&r, g::update_time, int64_t(rng()));
    std::vector<uint16_t> members;
    for (uint16_t i = 0; i < 30 && entries > 0; ++i)
        members.push_back(uint16_t(1 + rng() % entries));
    SetMembers(&r, g::members, members);
    return r;
}

// entries PC-fax entries and groups PC-fax groups numbered from 1, full texts.
inline void FillMyFaxBook(CAbifData& data, int entries, int groups, uint32_t seed = 1) {
    std::mt19937 rng(seed);
    for (int i = 1; i <= entries; ++i) {
        const CAbifMyFaxData r = MyFaxEntry(rng, uint16_t(i));
        data.MyFax().Add(1, &r);
    }
    for (int i = 1; i <= groups; ++i) {
        const CAbifMyFaxGroupData r = MyFaxGroup(rng, uint16_t(i), uint16_t(entries));
        data.MyFaxGroup().Add(1, &r);
    }
    data.Validate();
}

} // namespace yarnstok_test
