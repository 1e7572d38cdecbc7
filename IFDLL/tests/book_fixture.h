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

// An ASCII text of 1 to n units (device fields carry UTF-8 of at most their
// width, so ASCII always fits).
inline std::u16string AsciiText(std::mt19937& rng, size_t n) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .-_@";
    std::u16string s;
    const size_t len = 1 + rng() % n;
    for (size_t i = 0; i < len; ++i)
        s.push_back(char16_t(kAlphabet[rng() % (sizeof kAlphabet - 1)]));
    return s;
}

// The device's kinds at the backup's capacities: e-mail entries and groups,
// fax entries and groups, servers, a subject and a body (full lists when
// full, else a few of each), numbered from 1.
inline void FillDeviceBook(CAbifData& data, bool full, uint32_t seed = 1) {
    namespace f = fields;
    std::mt19937 rng(seed);
    const int emails = full ? 100 : 3, email_groups = full ? 10 : 2, faxes = full ? 200 : 4,
              fax_groups = full ? 6 : 2, servers = full ? 32 : 2;
    for (int i = 1; i <= emails; ++i) {
        CAbifEMailData r = {};
        SetField(&r, f::email::number, uint16_t(i));
        SetField(&r, f::email::name, i == 1 ? u"Zoë Ōtsuka 東京" : AsciiText(rng, 32));
        SetField(&r, f::email::address, AsciiText(rng, 64));
        data.EMail().Add(1, &r);
    }
    for (int i = 1; i <= email_groups; ++i) {
        CAbifEMailGroupData r = {};
        SetField(&r, f::email_group::number, uint16_t(i));
        SetField(&r, f::email_group::name, AsciiText(rng, 32));
        std::vector<uint16_t> m;
        for (int k = 0; k < 10; ++k)
            m.push_back(uint16_t(1 + rng() % emails));
        SetMembers(&r, f::email_group::members, m);
        data.EMailGroup().Add(1, &r);
    }
    for (int i = 1; i <= faxes; ++i) {
        CAbifFaxData r = {};
        SetField(&r, f::fax::number, uint16_t(i));
        SetField(&r, f::fax::name, AsciiText(rng, 32));
        SetField(&r, f::fax::fax, AsciiText(rng, 50));
        data.Fax().Add(1, &r);
    }
    for (int i = 1; i <= fax_groups; ++i) {
        CAbifFaxGroupData r = {};
        SetField(&r, f::fax_group::number, uint16_t(i));
        SetField(&r, f::fax_group::name, AsciiText(rng, 32));
        std::vector<uint16_t> m;
        for (int k = 0; k < (full ? 200 : 5); ++k)
            m.push_back(uint16_t(1 + rng() % faxes));
        SetMembers(&r, f::fax_group::members, m);
        data.FaxGroup().Add(1, &r);
    }
    for (int i = 1; i <= servers; ++i) {
        CAbifServerAddressData r = {};
        SetField(&r, f::server::number, uint16_t(i));
        SetField(&r, f::server::type, uint8_t(i % 2));
        SetField(&r, f::server::name, AsciiText(rng, 32));
        SetField(&r, f::server::server, AsciiText(rng, 64));
        SetField(&r, f::server::port, uint16_t(rng()));
        SetField(&r, f::server::login, AsciiText(rng, 97));
        SetField(&r, f::server::password, AsciiText(rng, 32));
        SetField(&r, f::server::path, AsciiText(rng, 96));
        SetField(&r, f::server::share, AsciiText(rng, 32));
        data.ServerAddress().Add(1, &r);
    }
    CAbifEMailSubjectData subject = {};
    SetField(&subject, f::email_subject::text, AsciiText(rng, 50));
    data.EMailSubject().Add(1, &subject);
    CAbifEMailBodyData body = {};
    SetField(&body, f::email_body::text, AsciiText(rng, 200));
    data.EMailBody().Add(1, &body);
    data.Validate();
}

} // namespace yarnstok_test
