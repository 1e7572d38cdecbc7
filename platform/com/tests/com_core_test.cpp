/*
 * Exercises the COM layer's value types and byte formats without any registered class: GUID text,
 * BSTRs, the wire encoding, surrogate request bodies and frames, and the elevation moniker's
 * syntax. Most tests pair a round trip with near-miss inputs that must be refused. They share no
 * state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/com/bstr.h"
#include "platform/com/com.h"
#include "platform/com/elevation.h"
#include "platform/com/marshal.h"

namespace kv::com {
namespace {

TEST(Guid, ParsesAndFormatsTheRegistryForm) {
    constexpr GUID g = guid("{59B3414D-EC3A-43B4-B0AB-E4573950D254}");
    EXPECT_EQ(g.Data1, 0x59B3414Du);
    EXPECT_EQ(g.Data2, 0xEC3A);
    // The last byte comes from the final digit pair, so a wrong byte order in Data4 would show
    // here.
    EXPECT_EQ(g.Data4[7], 0x54);
    EXPECT_EQ(guid_string(g), "{59B3414D-EC3A-43B4-B0AB-E4573950D254}");
    EXPECT_EQ(parse_guid("{59b3414d-ec3a-43b4-b0ab-e4573950d254}"), g);
    // Each text breaks one rule: empty, no braces, a digit short, a digit over, a wrong separator,
    // and a letter that is not hexadecimal.
    for (const char* bad :
         {"", "59B3414D-EC3A-43B4-B0AB-E4573950D254", "{59B3414D-EC3A-43B4-B0AB-E4573950D25}",
          "{59B3414D-EC3A-43B4-B0AB-E4573950D2545}", "{59B3414DXEC3A-43B4-B0AB-E4573950D254}",
          "{59B3414D-EC3A-43B4-B0AB-E4573950D25G}"})
        EXPECT_FALSE(parse_guid(bad)) << bad;
}

TEST(Bstr, CountedNullEndedAndNullIsEmpty) {
    // The zero in the middle separates a stored count from a scan for the terminator, which would
    // give 1 instead of 3.
    const char16_t with_nul[] = u"a\0b";
    BSTR b = SysAllocStringLen(with_nul, 3);
    ASSERT_TRUE(b);
    EXPECT_EQ(SysStringLen(b), 3u);
    EXPECT_EQ(b[3], u'\0');
    EXPECT_EQ(bstr_view(b), std::u16string_view(with_nul, 3));
    SysFreeString(b);
    EXPECT_EQ(SysStringLen(nullptr), 0u);
    EXPECT_TRUE(bstr_view(nullptr).empty());
    SysFreeString(nullptr);
    Bstr utf8 = Bstr::from_utf8("Überall");
    EXPECT_EQ(utf8.view(), u"Überall");
    Bstr empty(u"");
    // Null and empty both have length 0, but only the empty text owns an allocation.
    EXPECT_NE(empty.get(), nullptr);
    EXPECT_EQ(SysStringLen(empty.get()), 0u);
}

TEST(Wire, TextsAndNumbersRoundTripAndShortInputIsRefused) {
    Bstr text(u"SCAN_AB12CD34$");
    WireWriter w;
    w.bstr(text.get());
    w.bstr(nullptr);
    w.i16(-7);
    w.guid(guid("{81F58BB1-1979-4BF9-AA98-8E68543B0592}"));
    const std::vector<uint8_t> bytes = w.bytes();
    WireReader r(bytes);
    Bstr a, b;
    int16_t n = 0;
    GUID g;
    ASSERT_TRUE(r.bstr(a) && r.bstr(b) && r.i16(n) && r.guid(g));
    EXPECT_TRUE(r.at_end());
    EXPECT_EQ(a.view(), u"SCAN_AB12CD34$");
    EXPECT_EQ(b.get(), nullptr);
    EXPECT_EQ(n, -7);
    EXPECT_EQ(g, guid("{81F58BB1-1979-4BF9-AA98-8E68543B0592}"));
    // Tries each proper prefix of the message. Reads stop at the first failure, so a cut inside
    // the first text never reaches the number, and even the longest prefix lacks the GUID's last
    // byte.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        WireReader partial(std::span(bytes.data(), cut));
        Bstr x, y;
        int16_t m;
        GUID h;
        EXPECT_FALSE(partial.bstr(x) && partial.bstr(y) && partial.i16(m) && partial.guid(h))
            << cut;
    }
    // The count reads as 0x7FFFFFFE units with only two bytes behind it, far beyond kMaxWireText.
    const uint8_t huge[] = {0xFE, 0xFF, 0xFF, 0x7F, 0, 0};
    WireReader over(huge);
    Bstr z;
    EXPECT_FALSE(over.bstr(z));
}

TEST(SurrogateRequest, ReadsCreateAndCallAndRefusesTheRest) {
    const auto create = create_request_body(guid("{59B3414D-EC3A-43B4-B0AB-E4573950D254}"),
                                            guid("{81F58BB1-1979-4BF9-AA98-8E68543B0592}"));
    auto req = parse_surrogate_request(create);
    ASSERT_TRUE(req);
    EXPECT_EQ(req->kind, kRequestCreate);
    EXPECT_EQ(req->iid, guid("{81F58BB1-1979-4BF9-AA98-8E68543B0592}"));
    const uint8_t args[] = {1, 2, 3};
    auto call = parse_surrogate_request(call_request_body(9, args));
    ASSERT_TRUE(call);
    EXPECT_EQ(call->method, 9u);
    EXPECT_EQ(call->arguments, std::vector<uint8_t>(args, args + 3));
    // A create body has a fixed length, so one byte more is refused just like one byte less.
    std::vector<uint8_t> longer = create;
    longer.push_back(0);
    // In order: no kind at all, an unknown kind, a call with two of the method's four bytes, then
    // the two wrong lengths.
    const std::vector<uint8_t> bad[] = {{},
                                        {3},
                                        {kRequestCall, 1, 2},
                                        longer,
                                        std::vector<uint8_t>(create.begin(), create.end() - 1)};
    for (const auto& b : bad)
        EXPECT_FALSE(parse_surrogate_request(b)) << b.size();
}

TEST(SurrogateRequest, FramesOverAPipeAndOversizeIsRefused) {
    int p[2];
    ASSERT_EQ(::pipe(p), 0);
    const std::vector<uint8_t> body = {kRequestCall, 7, 0, 0, 0};
    // Writing everything before reading works in one thread because the 13 bytes fit in the pipe's
    // buffer.
    ASSERT_TRUE(write_frame(p[1], body));
    // Little-endian 0x00100001, one more than kMaxFrame, sent as a bare length without a body.
    const uint8_t too_long[] = {0x01, 0x00, 0x10, 0x00}; // 1 MiB + 1
    ASSERT_EQ(::write(p[1], too_long, 4), 4);
    ::close(p[1]);
    std::vector<uint8_t> got;
    ASSERT_TRUE(read_frame(p[0], got));
    EXPECT_EQ(got, body);
    EXPECT_FALSE(read_frame(p[0], got));
    ::close(p[0]);
}

TEST(ElevationMoniker, Names) {
    CLSID c;
    EXPECT_EQ(parse_elevation_moniker(
                  u"Elevation:Administrator!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}", c),
              S_OK);
    EXPECT_EQ(c, guid("{59B3414D-EC3A-43B4-B0AB-E4573950D254}"));
    // Letter case is ignored in both the run level and the new part.
    EXPECT_EQ(parse_elevation_moniker(
                  u"elevation:administrator!NEW:{59B3414D-EC3A-43B4-B0AB-E4573950D254}", c),
              S_OK);
    // The last text differs from a valid one only by its trailing space.
    for (const char16_t* bad :
         {u"", u"Elevation:Highest!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254}",
          u"Elevation:Administrator!new:", u"Elevation:Administrator!new:{x}",
          u"Elevation:Administrator!new:{59B3414D-EC3A-43B4-B0AB-E4573950D254} "})
        EXPECT_EQ(parse_elevation_moniker(bad, c), MK_E_SYNTAX);
    // 1223 is the Win32 code ERROR_CANCELLED.
    EXPECT_EQ(HRESULT_FROM_WIN32(1223), HRESULT_CANCELLED);
}

} // namespace
} // namespace kv::com
