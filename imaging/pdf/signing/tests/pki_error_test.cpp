// The pki error model and byte buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_binary.h"
#include "imaging/pdf/signing/pki_error.h"

namespace {

// Pins down the parts the other pki classes build on: exceptions that carry a code and a composed
// message, the trace sink, the allocation hook and the growing byte buffer. An outer exception
// takes the inner message in front of its own identifier, which is how messages stack. The sink
// and the hook are shared by the whole process, so each test puts them back when it is done.
TEST(PkiError, MessagesAreComposedOnceAndStackOnRethrow) {
    struct Case {
        uint32_t value;
        const char* hex;
    };
    // Values print as unsigned lower-case hex without padding: 5 stays 5, and all bits set gives
    // ffffffff rather than a negative number.
    const Case cases[] = {{0, "0"}, {5, "5"}, {0x8009310b, "8009310b"}, {0xFFFFFFFF, "ffffffff"}};
    for (const Case& c : cases) {
        pki::CertificateDBException e(1, "DB-1901", "openCSP:CryptAcquireContext", c.value);
        EXPECT_EQ(e.getMessage(), std::string("DB-1901 [ Function = openCSP:CryptAcquireContext, "
                                              "Value = 0x") +
                                      c.hex + " ] \r\n");
    }
    pki::CertificateDBException inner(1, "DB-1901", "openCSP:CryptAcquireContext", 0x57);
    // The inner message is joined to the new identifier and passed in its place. The usual
    // composition then yields the inner line followed by the outer one, while the code is handed
    // on unchanged.
    pki::CertificateDBException outer(inner.getCode(), inner.getMessage() + "DB-2301",
                                      "getCertificate:openCSP", 0);
    EXPECT_EQ(outer.getMessage(),
              "DB-1901 [ Function = openCSP:CryptAcquireContext, Value = 0x57 ] \r\n"
              "DB-2301 [ Function = getCertificate:openCSP, Value = 0x0 ] \r\n");
    EXPECT_EQ(outer.getCode(), 1);
    pki::CertificateDBException copy(outer);
    EXPECT_EQ(copy.getMessage(), outer.getMessage());
    EXPECT_EQ(copy.getCode(), outer.getCode());
    EXPECT_EQ(
        pki::statusText("CMGR-0202", outer).rfind("ErrorID = CMGR-0202\r\nMessage = DB-1901", 0),
        0u);
}

// The numbers are written out one by one because they do not run without gaps: 4 and 6 are not
// among them.
TEST(PkiError, ClassNumbers) {
    EXPECT_EQ(pki::CertificateException(0, "", "", 0).getType(), 1);
    EXPECT_EQ(pki::CertificateDBException(0, "", "", 0).getType(), 2);
    EXPECT_EQ(pki::CRLException(0, "", "", 0).getType(), 3);
    EXPECT_EQ(pki::HashException(0, "", "", 0).getType(), 5);
    EXPECT_EQ(pki::P7SignedException(0, "", "", 0).getType(), 7);
    EXPECT_EQ(pki::PrivateKeyException(0, "", "", 0).getType(), 8);
    EXPECT_EQ(pki::VerifierException(0, "", "", 0).getType(), 9);
}

TEST(PkiError, TraceIsSilentUntilASinkIsInstalled) {
    // Without a sink the text is dropped and not queued, so it must not turn up in `seen` once a
    // sink is installed.
    pki::traceError("nobody hears this");
    std::vector<std::string> seen;
    auto previous = pki::setTraceSink([&](const std::string& t) { seen.push_back(t); });
    pki::traceError("ErrorID = X");
    pki::setTraceSink(previous);
    pki::traceError("after");
    EXPECT_EQ(seen, std::vector<std::string>{"ErrorID = X"});
}

TEST(PkiError, AllocationHookFailsTheNthAllocation) {
    // The hook counts down: with 2 the first allocation succeeds, the second throws and the third
    // succeeds again.
    pki::failAllocation(2);
    EXPECT_NO_THROW(pki::newBytes(4));
    EXPECT_THROW(pki::newBytes(4), std::bad_alloc);
    EXPECT_NO_THROW(pki::newBytes(4)) << "the hook fires once";
    pki::failAllocation(0);
    auto zeroed = pki::newBytes(8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(zeroed[i], 0);
    }
}

TEST(PkiBinary, GrowsByItsRules) {
    pki::Binary b;
    EXPECT_EQ(b.capacity, 32);
    EXPECT_EQ(b.length, 0);
    const uint8_t bytes[40] = {1, 2, 3};
    // A null source with a length, and a source with length zero, both leave the buffer as it was.
    b.append(nullptr, 5);
    b.append(bytes, 0);
    EXPECT_EQ(b.length, 0);
    b.append(bytes, 40);
    // 0 + 40 + 32 = 72; the extra 32 bytes leave room for later appends.
    EXPECT_EQ(b.capacity, 72) << "length + count + 32";
    EXPECT_EQ(b.length, 40);
    b.assign(bytes, 0);
    EXPECT_EQ(b.length, 0);
    EXPECT_EQ(b.capacity, 72) << "assign keeps the storage";
    b.assign(bytes, 3);
    pki::Binary copy(b);
    // A copy is sized from the length and not from the source's capacity of 72: 3 + 32 = 35.
    EXPECT_EQ(copy.capacity, 35);
    EXPECT_EQ(copy.length, 3);
    EXPECT_EQ(std::memcmp(copy.data, bytes, 3), 0);
    pki::Binary empty;
    pki::Binary empty_copy(empty);
    EXPECT_EQ(empty_copy.capacity, 32);
    copy.resize(10);
    EXPECT_EQ(copy.capacity, 35) << "within the capacity only the length changes";
    EXPECT_EQ(copy.length, 10);
    copy.resize(100);
    EXPECT_EQ(copy.capacity, 100) << "resize takes exactly what it needs";
    EXPECT_EQ(std::memcmp(copy.data, bytes, 3), 0);
    // A negative length counts as zero.
    copy.resize(-1);
    EXPECT_EQ(copy.length, 0);
    pki::Binary small;
    small = b;
    // Three bytes fit into the 32 already there, so assignment keeps the storage. Forty do not,
    // and below it grows to 40 + 32 = 72.
    EXPECT_EQ(small.length, 3);
    EXPECT_EQ(small.capacity, 32);
    // Self-assignment must not clear the bytes before reading them.
    small = small;
    EXPECT_EQ(small.length, 3);
    pki::Binary big;
    big.assign(bytes, 40);
    small = big;
    EXPECT_EQ(small.capacity, 72);
    EXPECT_EQ(small.length, 40);
}

} // namespace
