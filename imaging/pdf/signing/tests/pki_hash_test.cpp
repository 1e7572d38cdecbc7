// The digest object: its failures, stacked messages and the close that
// raises what the destructor can only trace.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_error.h"
#include "imaging/pdf/signing/pki_hash.h"
#include "platform/crypto/crypto_control.h"

using namespace kv::win32;

namespace {

// Follows one digest object through create, update, read and close, forcing single system calls to
// fail on the way. Whatever step fails, the object ends up closed and can be opened again.
// closeHashData throws on failure, whereas the destructor writes the same kind of stacked message
// to the trace sink. hash_failure returns the message, or "(none)" if nothing was thrown.
template <typename F> std::string hash_failure(F f) {
    try {
        f();
    } catch (const pki::HashException& e) {
        return e.getMessage();
    }
    return "(none)";
}

TEST(PkiHash, DigestsAndFailures) {
    pki::Hash h;
    h.createHashData(2);
    pki::Binary d;
    // Reading without any update gives the digest of empty input, 20 bytes for algorithm 2.
    h.getHashData(d);
    ASSERT_EQ(d.length, 20);
    EXPECT_EQ(d.data[0], 0xda) << "SHA-1 of nothing";
    h.updateHashData(nullptr, 0);
    h.closeHashData();
    EXPECT_FALSE(h.isOpen());
    h.closeHashData(); // nothing open: nothing to do

    // No digest has the number 9. The failed open must leave nothing behind, since the same object
    // is opened again below.
    std::string m = hash_failure([&] { h.createHashData(9); });
    EXPECT_EQ(m, "HASH-1701 [ Function = openHash:CryptCreateHash, Value = 0x80090008 ] \r\n"
                 "HASH-0302 [ Function = createHashData:openHash, Value = 0x0 ] \r\n");
    EXPECT_FALSE(h.isOpen());

    h.createHashData(2);
    {
        kv::crypto::FailCall fail("CryptHashData", NTE_BAD_SIGNATURE);
        const uint8_t b = 1;
        m = hash_failure([&] { h.updateHashData(&b, 1); });
    }
    EXPECT_EQ(m.rfind("HASH-0401 [ Function = updateHashData:CryptHashData, Value = 0x80090006", 0),
              0u);
    EXPECT_FALSE(h.isOpen()) << "a failed update closes the digest";
    // The failed update has closed the digest already, so this does nothing, and reading
    // afterwards raises HASH-0501.
    h.closeHashData();
    m = hash_failure([&] { h.getHashData(d); });
    EXPECT_EQ(m.rfind("HASH-0501", 0), 0u);
}

TEST(PkiHash, CloseRaisesAndTheDestructorTraces) {
    std::vector<std::string> traced;
    auto sink = pki::setTraceSink([&](const std::string& t) { traced.push_back(t); });
    {
        pki::Hash h;
        h.createHashData(1);
        kv::crypto::FailCall fail("CryptDestroyHash", ERROR_INVALID_HANDLE);
        std::string m = hash_failure([&] { h.closeHashData(); });
        EXPECT_FALSE(h.isOpen());
        EXPECT_EQ(m, "HASH-1801 [ Function = closeHash:CryptDestroyHash, Value = 0x6 ] \r\n"
                     "HASH-0601 [ Function = closeHashData:closeHash, Value = 0x0 ] \r\n");
    }
    // The failed close still marked the digest as closed, so the destructor found nothing to do
    // and traced nothing.
    EXPECT_TRUE(traced.empty());
    {
        // Declared before the digest so that it is destroyed after it: the forced failure is still
        // active when the destructor of h runs.
        kv::crypto::FailCall fail("CryptDestroyHash", ERROR_INVALID_HANDLE);
        pki::Hash h;
        h.createHashData(0);
        // Left open: the destructor may not throw, so it traces.
    }
    pki::setTraceSink(sink);
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0], "HASH-1801 [ Function = closeHash:CryptDestroyHash, Value = 0x6 ] \r\n"
                         "HASH-0201 [ Function = destructor:closeHash, Value = 0x0 ] \r\n");
}

} // namespace
