// Signing sessions, the signature engine and the key holder, with openssl
// reading the signatures and pdfsig judging a signed PDF.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "imaging/pdf/signing/pki_error.h"
#include "imaging/pdf/signing/pki_p7signed.h"
#include "imaging/pdf/signing/pki_private_key.h"
#include "imaging/pdf/signing/pki_signature.h"
#include "imaging/pdf/signing/sec_fmt_pkcs7.h"
#include "platform/crypto/crypto_control.h"
#include "tests/support/files.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

using kv::test::PkiStores;
using kv::test::TestPki;

namespace {

// Takes the certificate's DER bytes from the test PKI. The vector is local, so the Certificate has
// to hold its own copy of them once this returns.
pki::Certificate load(const TestPki& pki, const std::string& name) {
    std::vector<uint8_t> der = pki.der(name);
    const uint32_t n = uint32_t(der.size());
    return pki::Certificate(der.data(), n);
}

// The selection record of a certificate, with its texts kept alive.
struct Selection {
    std::string issuer, serial;
    // record points at names, and names points into issuer and serial. A copied or moved Selection
    // would still point into the old object, so each one is built where it is used and passed by
    // reference.
    SecFmtCertNames names{};
    SecFmtCertSelection record{};
    // Type 2 is the form the library accepts in these tests; TableAndArgumentRules passes 1 to see
    // it refused. The issuer and serial texts come from the certificate itself, so they match what
    // the store lookup compares.
    Selection(const TestPki& pki, const std::string& name, uint8_t type = 2) {
        pki::Certificate c = load(pki, name);
        issuer = c.getIssuer();
        serial = c.getSerial();
        names = {issuer.c_str(), serial.c_str()};
        record = {type, 1, &names};
    }
};

// Both results start at -1, so a session that is refused at the start or at a piece reads the same
// as one whose end failed: end is -1 and signature is empty.
struct Signed {
    int announced = -1;
    int end = -1;
    std::vector<uint8_t> signature; // trailing zeros of the buffer removed by DER length
};

// DER length of the outer element at the start of bytes.
size_t der_length(const std::vector<uint8_t>& b) {
    // Anything but a SEQUENCE tag gives 0. A buffer still all zeros therefore becomes an empty
    // signature in sign().
    if (b.size() < 2 || b[0] != 0x30) {
        return 0;
    }
    if (b[1] < 0x80) {
        return 2 + b[1];
    }
    // In the long form the low seven bits count the length bytes that follow, high byte first. For
    // 30 82 05 DC, n is 2 and len is 0x05DC = 1500, so the whole element takes 2 + 2 + 1500 = 1504
    // bytes.
    size_t n = b[1] & 0x7F, len = 0;
    for (size_t i = 0; i < n; ++i) {
        len = (len << 8) | b[2 + i];
    }
    return 2 + n + len;
}

// Runs one whole session: ask for the size, start, feed the data in pieces, end. Failures are not
// asserted here but left in the result, because some callers expect them and FourThreadsAtOnce
// retries after them.
Signed sign(const Selection& s, const std::vector<uint8_t>& data, size_t piece = 65536) {
    Signed out;
    out.announced =
        SecFmtGetPKCS7SignedDataSize(&s.record, kSecFmtSha1SignedData, 1, nullptr, nullptr);
    int session = SecFmtStartPKCS7SignedData(&s.record, kSecFmtSha1SignedData, 1);
    if (session < 0) {
        return out;
    }
    // The last piece is whatever remains: 1696 bytes for 100000 bytes in pieces of 4096. Empty
    // data makes no proceed call at all.
    for (size_t at = 0; at < data.size(); at += piece) {
        SecFmtData d{data.data() + at, int32_t(std::min(piece, data.size() - at))};
        if (SecFmtProceedPKCS7SignedData(session, &d) != 0) {
            return out;
        }
    }
    // The end call reports success but no length, so the length is read back from the DER header.
    // The zero fill keeps a buffer that was never written from looking like a signature.
    std::vector<uint8_t> buffer(10240, 0);
    out.end = SecFmtEndPKCS7SignedData(session, buffer.data());
    // The min keeps a wrong header from growing the buffer past what was really there.
    buffer.resize(std::min(der_length(buffer), buffer.size()));
    out.signature = buffer;
    return out;
}

// With -binary openssl writes the 20 raw digest bytes, which compare directly with the content
// taken from a signature.
std::vector<uint8_t> sha1_by_openssl(const std::string& path) {
    kv::test::ToolResult r = kv::test::run_tool({"openssl", "dgst", "-sha1", "-binary", path});
    return std::vector<uint8_t>(r.out.begin(), r.out.end());
}

// What `openssl cms -verify -noverify` finds as the signed content.
std::vector<uint8_t> signed_content(const kv::test::TempDir& dir, const std::vector<uint8_t>& sig) {
    // -noverify skips only the check of the signer's certificate chain; the signature itself is
    // still verified, so a bad one fails the expectation below. The content that comes out is the
    // SHA-1 digest of the data, not the data.
    kv::test::write_bytes(dir.file("sig.der"), sig);
    kv::test::ToolResult r =
        kv::test::run_tool({"openssl", "cms", "-verify", "-noverify", "-binary", "-inform", "DER",
                            "-in", dir.file("sig.der"), "-out", dir.file("content.bin")});
    EXPECT_TRUE(r.ok()) << r.err;
    return kv::test::read_bytes(dir.file("content.bin"));
}

// Returns the common names of the embedded certificates in the order openssl prints them, so
// callers can compare the order as well as the set.
std::vector<std::string> certificate_names(const kv::test::TempDir& dir,
                                           const std::vector<uint8_t>& sig) {
    kv::test::write_bytes(dir.file("certs.der"), sig);
    kv::test::ToolResult r = kv::test::run_tool({"openssl", "pkcs7", "-inform", "DER", "-in",
                                                 dir.file("certs.der"), "-print_certs", "-noout"});
    std::vector<std::string> names;
    std::istringstream in(r.out);
    for (std::string line; std::getline(in, line);) {
        // Issuer lines carry a common name too, so only lines that begin with "subject=" count.
        // The name is taken to the end of the line, which needs CN to be the last part of the
        // subject.
        size_t cn = line.find("CN = ");
        if (line.rfind("subject=", 0) == 0 && cn != std::string::npos) {
            names.push_back(line.substr(cn + 5));
        }
    }
    return names;
}

// A fixed seed makes the bytes the same in each run, and a shorter pattern is the start of a
// longer one. The byte comes from bits 16 to 23 because the low bits of such a generator repeat
// quickly.
std::vector<uint8_t> pattern(size_t n) {
    std::vector<uint8_t> d(n);
    uint32_t s = 7;
    for (uint8_t& b : d) {
        b = uint8_t((s = s * 1103515245u + 12345) >> 16);
    }
    return d;
}

// Gives each test its own certificate stores and scratch directory. The session table lies outside
// the fixture, so a test that leaves a session open takes an entry away from the tests after it in
// the same process.
class Sessions : public ::testing::Test {
protected:
    void SetUp() override {
        // The trusted root has to be there for chains to be built; without it leaf_good would be
        // signed in alone, as leaf_orphan is. leaf_revoked, leaf_nokey and leaf_mismatch are left
        // out here on purpose of KeyHolderFailures.
        stores_.add_trust();
        for (const char* n : {"leaf_good", "leaf_rsa2048", "leaf_rsa3072", "leaf_p256",
                              "leaf_locked", "leaf_orphan"}) {
            stores_.add_with_key(n);
        }
    }
    // Declared before stores_, which is initialised from it; members are built in the order of
    // declaration.
    const TestPki& pki_ = TestPki::shared();
    PkiStores stores_{pki_};
    kv::test::TempDir dir_{"kvsig"};
};

// The announced size is what a caller reserves before signing, so a signature may never be longer.
// For RSA keys the size has to be exact; for the P-256 key it is an upper bound, tried over 12
// runs because the length changes from one signature to the next.
TEST_F(Sessions, AnnouncedLengthsHoldEverySignatureWhole) {
    struct Case {
        const char* name;
        bool exact;
        int runs;
    };
    // ECDSA signatures vary in length; RSA ones do not.
    const Case cases[] = {
        {"leaf_rsa2048", true, 2}, {"leaf_rsa3072", true, 2}, {"leaf_p256", false, 12}};
    const std::vector<uint8_t> data = pattern(100000);
    kv::test::write_bytes(dir_.file("data.bin"), data);
    // openssl hashes the file on its own, so the expected digest does not depend on the code under
    // test.
    const std::vector<uint8_t> digest = sha1_by_openssl(dir_.file("data.bin"));
    for (const Case& c : cases) {
        Selection s(pki_, c.name);
        for (int run = 0; run < c.runs; ++run) {
            Signed out = sign(s, data, 4096);
            ASSERT_EQ(out.end, 0) << c.name;
            ASSERT_GT(out.announced, 0) << c.name;
            if (c.exact) {
                EXPECT_EQ(int(out.signature.size()), out.announced) << c.name;
            } else {
                EXPECT_LE(int(out.signature.size()), out.announced) << c.name;
            }
            EXPECT_EQ(signed_content(dir_, out.signature), digest) << c.name;
        }
    }
}

TEST_F(Sessions, ASignatureLongerThanAnnouncedFailsInsteadOfBeingCut) {
    Selection s(pki_, "leaf_rsa2048");
    // Lives through the whole sign() call, so the size worked out inside the session is one byte
    // too small when the message is encoded.
    kv::crypto::UnderstateEncodedLength less(1);
    Signed out = sign(s, pattern(1000));
    EXPECT_EQ(out.end, -1);
}

TEST_F(Sessions, TableAndArgumentRules) {
    Selection good(pki_, "leaf_good");
    // Same certificate and texts as good, with only the record type changed, so the refusals below
    // can come from nothing else.
    Selection by_index(pki_, "leaf_good", 1);
    EXPECT_EQ(SecFmtGetPKCS7SignedDataSize(&by_index.record, 33, 1, nullptr, nullptr), -1);
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&by_index.record, 33, 1), -1);
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&good.record, 34, 1), -1);
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&good.record, 33, 0), -1);
    EXPECT_EQ(SecFmtStartPKCS7SignedData(nullptr, 33, 1), -1);
    uint8_t buffer[10240];
    // Handle 2 is within the table of three but holds no session; 7 lies beyond the table. Both
    // have to be refused.
    EXPECT_EQ(SecFmtEndPKCS7SignedData(2, buffer), -1) << "never started";
    EXPECT_EQ(SecFmtEndPKCS7SignedData(7, buffer), -1);
    // A start takes the lowest free entry, so an empty table gives 0, 1 and 2. This also fails if
    // an earlier test left a session open.
    int a = SecFmtStartPKCS7SignedData(&good.record, 33, 1);
    int b = SecFmtStartPKCS7SignedData(&good.record, 33, 1);
    int c = SecFmtStartPKCS7SignedData(&good.record, 33, 1);
    EXPECT_EQ(std::vector<int>({a, b, c}), std::vector<int>({0, 1, 2}));
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&good.record, 33, 1), -1) << "a fourth start";
    // A null pointer is refused even with length 0, while a real pointer with length 0 is accepted
    // as an empty piece. The refusals leave session a usable: it still ends with 0 below.
    SecFmtData nothing{nullptr, 0};
    EXPECT_EQ(SecFmtProceedPKCS7SignedData(a, &nothing), -1);
    const uint8_t byte = 1;
    SecFmtData negative{&byte, -1};
    EXPECT_EQ(SecFmtProceedPKCS7SignedData(a, &negative), -1);
    SecFmtData empty{&byte, 0};
    EXPECT_EQ(SecFmtProceedPKCS7SignedData(a, &empty), 0);
    // b was never given any data, and ending it still succeeds: a signature over empty input is
    // valid.
    EXPECT_EQ(SecFmtEndPKCS7SignedData(b, buffer), 0);
    EXPECT_EQ(SecFmtEndPKCS7SignedData(b, buffer), -1) << "a second end";
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&good.record, 33, 1), b) << "the freed entry is reused";
    // Ends all three, b in its second life, so that the table is empty again for the next test.
    for (int s : {a, b, c}) {
        EXPECT_EQ(SecFmtEndPKCS7SignedData(s, buffer), 0);
    }
    Selection locked(pki_, "leaf_locked");
    // The locked key is found out at the start and at the size query, before any data has been
    // handed over.
    EXPECT_EQ(SecFmtStartPKCS7SignedData(&locked.record, 33, 1), -1);
    EXPECT_EQ(SecFmtGetPKCS7SignedDataSize(&locked.record, 33, 1, nullptr, nullptr), -1);
}

// Runs more signers than there are sessions, with two kinds of certificate, and checks that each
// signature still holds the right digest: data of one session must not leak into another.
TEST_F(Sessions, FourThreadsAtOnce) {
    const std::vector<uint8_t> data = pattern(200000);
    kv::test::write_bytes(dir_.file("data.bin"), data);
    const std::vector<uint8_t> digest = sha1_by_openssl(dir_.file("data.bin"));
    constexpr int kThreads = 4;
    std::vector<std::vector<uint8_t>> signatures(kThreads);
    // Three sessions for four threads: a refused start waits its turn, which
    // comes when another thread's session has ended, however slowly the
    // others sign. Refused once every other thread has ended, it fails; the
    // deadline only ends a hang.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    std::mutex lock;
    std::condition_variable session_ended;
    int ended = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Selection s(pki_, t % 2 ? "leaf_good" : "leaf_p256");
            for (;;) {
                // Read before the attempt. If another session ends while sign() is being refused,
                // ended already differs when the wait begins, and the wait returns at once instead
                // of missing the wake-up.
                int ended_before = 0;
                {
                    std::lock_guard<std::mutex> hold(lock);
                    ended_before = ended;
                }
                Signed out = sign(s, data, 8192);
                // Taken only after sign() has returned, so the signing itself runs in parallel;
                // the lock covers just the results and the counter.
                std::unique_lock<std::mutex> hold(lock);
                if (out.end == 0) {
                    signatures[size_t(t)] = out.signature;
                    ++ended;
                    session_ended.notify_all();
                    return;
                }
                // With ended_before at 3 no other thread can have held a session during the
                // attempt, so the refusal is a real failure. wait_until gives false when the
                // deadline passes with the count unchanged. Either way the thread leaves its
                // signature empty, which the check after the joins reports.
                if (ended_before == kThreads - 1 ||
                    !session_ended.wait_until(hold, until, [&] { return ended != ended_before; }))
                    return;
            }
        });
    }
    // All threads are joined before signatures is read, so the loop below needs no lock.
    for (std::thread& t : threads) {
        t.join();
    }
    for (const auto& sig : signatures) {
        ASSERT_FALSE(sig.empty());
        EXPECT_EQ(signed_content(dir_, sig), digest);
    }
}

TEST_F(Sessions, EngineMessages) {
    // Uses a fresh engine for each case, so no message carries over from the one before. The
    // message is copied out before release(), after which the engine must not be touched.
    auto run_init = [](const std::string& issuer, const std::string& serial) {
        PkiSignature* e = PkiSignaturePKCS7_CI::create();
        EXPECT_NE(e, nullptr);
        bool ok = e->init_sign(issuer, serial, nullptr);
        std::string m = e->getMessage();
        e->release();
        return ok ? std::string("ok") : m;
    };
    Selection good(pki_, "leaf_good");
    EXPECT_EQ(run_init(good.issuer, good.serial), "ok");
    // "00" is a well-formed serial, so the conversion passes and the store lookup is what fails.
    EXPECT_EQ(run_init(good.issuer, "00"),
              "PkiSignaturePKCS7_CI::engine_init_sign MY Certificate not found.");
    // The open quote makes the issuer text unparsable as a name. Only the start of the message is
    // compared, as the rest carries error details.
    EXPECT_EQ(run_init("CN=\"unterminated", good.serial)
                  .rfind("PkiSignatureCAPI::convert_issuer CertStrToName error. ", 0),
              0u);
    Selection locked(pki_, "leaf_locked");
    EXPECT_EQ(run_init(locked.issuer, locked.serial),
              "PkiSignaturePKCS7_CI::engine_init_sign NOT_USE_PRIVATE_KEY");
    pki::failAllocation(1);
    EXPECT_EQ(run_init(good.issuer, good.serial), "PkiSignatureCAPI::convert_issuer MemoryError");
    // Switched off again before the next engine is made, which would otherwise meet the failure
    // too.
    pki::failAllocation(0);

    PkiSignature* e = PkiSignaturePKCS7_CI::create();
    std::vector<uint8_t> out;
    // Before init_sign both update and sign must refuse, each with its own message, and the same
    // engine must still initialise afterwards.
    EXPECT_FALSE(e->update(std::vector<uint8_t>{1}));
    EXPECT_EQ(e->getMessage(), "PkiSignature::update::NOT_INITALIZED");
    EXPECT_EQ(e->sign(out), -1);
    EXPECT_EQ(e->getMessage(), "PkiSignature::sign::NOT_INITALIZED");
    ASSERT_TRUE(e->init_sign(good.issuer, good.serial, nullptr));
    EXPECT_TRUE(e->update(std::vector<uint8_t>{}));
    EXPECT_GT(e->sign(out), 0);
    // The first sign finished the hash, so a second one without a new init_sign fails in the hash
    // step and not with NOT_INITALIZED.
    EXPECT_EQ(e->sign(out), -1);
    EXPECT_EQ(e->getMessage().rfind(
                  "ErrorID = PkiSignaturePKCS7_CI::engine_sign\r\nMessage = HASH-05", 0),
              0u)
        << e->getMessage();
    e->release();
}

TEST_F(Sessions, SerialTextsBecomeBytes) {
    struct Case {
        const char* text;
        std::vector<uint8_t> bytes;
    };
    // Pairs of hex digits become bytes in reverse order, the little-endian form Windows uses for
    // serial numbers: "0a1B" gives 1B 0A. A digit left over at the end is dropped, so "123" gives
    // 12. A character that is no hex digit counts as 0, so "z5" gives 05. Zero bytes are kept, as
    // "0080" shows.
    const Case cases[] = {{"0a1B", {0x1B, 0x0A}}, {"123", {0x12}}, {"zz", {0x00}},
                          {"z5", {0x05}},         {"", {}},        {"0080", {0x80, 0x00}}};
    PkiSignaturePKCS7_CI* e = PkiSignaturePKCS7_CI::create();
    ASSERT_NE(e, nullptr);
    for (const Case& c : cases) {
        pki::Binary b;
        ASSERT_TRUE(e->convert_serial(c.text, b));
        EXPECT_EQ(std::vector<uint8_t>(b.data, b.data + b.length), c.bytes) << c.text;
    }
    e->release();
}

TEST_F(Sessions, CertificatesRideSignerFirstThenChain) {
    const std::vector<uint8_t> data = pattern(1000);
    // The temporary Selection lives until the end of the full statement, so the pointers in its
    // record hold for the whole session.
    Signed chained = sign(Selection(pki_, "leaf_good"), data);
    ASSERT_EQ(chained.end, 0);
    EXPECT_EQ(certificate_names(dir_, chained.signature),
              (std::vector<std::string>{"Good Signer", "Kelo Vekar Test Intermediate",
                                        "Kelo Vekar Test Root"}));
    // No chain to a trusted root: the signer's certificate alone.
    Signed alone = sign(Selection(pki_, "leaf_orphan"), data);
    ASSERT_EQ(alone.end, 0);
    EXPECT_EQ(certificate_names(dir_, alone.signature), std::vector<std::string>{"Orphan Signer"});
}

TEST_F(Sessions, KeyHolderFailures) {
    // Stored without its key, so the certificate is found but has no key to open.
    stores_.add("MY", "leaf_nokey");
    struct Case {
        const char* name;
        const char* id;
    };
    // The three codes separate the stages: 0403 for a certificate that is in no store
    // (leaf_revoked is never added), 0404 for one stored without a key, and 0407 for a key that is
    // there but cannot be used, being locked or not matching.
    const Case cases[] = {{"leaf_nokey", "KEY-0404"},
                          {"leaf_revoked", "KEY-0403"},
                          {"leaf_locked", "KEY-0407"},
                          {"leaf_mismatch", "KEY-0407"}};
    stores_.add_with_key("leaf_mismatch");
    for (const Case& c : cases) {
        pki::PrivateKey key;
        std::string m;
        try {
            key.getKeyHandle(load(pki_, c.name));
        } catch (const pki::PrivateKeyException& e) {
            // If nothing is thrown, m stays empty and the comparison below fails, so a missing
            // exception is caught as well.
            m = e.getMessage();
        }
        EXPECT_EQ(m.rfind(c.id, 0), 0u) << c.name << ": " << m;
    }
    pki::PrivateKey key;
    std::string m;
    try {
        key.getKeyHandle(pki::Certificate());
    } catch (const pki::PrivateKeyException& e) {
        m = e.getMessage();
    }
    EXPECT_EQ(m, "KEY-0401 [ Function = getKeyHandle:if(in_certificate.isEmpty() == TRUE), Value = "
                 "0x0 ] \r\n");
    // One holder serves two certificates in turn, after having refused an empty one: a failed call
    // must not spoil it.
    EXPECT_NE(key.getKeyHandle(load(pki_, "leaf_good")), 0u);
    EXPECT_NE(key.getKeyHandle(load(pki_, "leaf_p256")), 0u) << "the first handle is released";
    // Closing raises what the destructor could only trace.
    std::vector<std::string> traced;
    // The sink refers to the local vector, so the earlier sink is kept and put back before the
    // vector goes out of scope.
    auto sink = pki::setTraceSink([&](const std::string& t) { traced.push_back(t); });
    {
        pki::PrivateKey failing;
        failing.getKeyHandle(load(pki_, "leaf_good"));
        // Made after the handle was obtained, so only the release inside close() meets the
        // failure.
        kv::crypto::FailCall fail("CryptReleaseContext", kv::win32::ERROR_INVALID_HANDLE);
        EXPECT_THROW(failing.close(), pki::PrivateKeyException);
    }
    {
        // Declared before the holder and so destroyed after it: the failure is still in force
        // while the holder's destructor closes the store.
        kv::crypto::FailCall fail("CertCloseStore", kv::win32::ERROR_INVALID_HANDLE);
        pki::PrivateKey destroyed;
    }
    pki::setTraceSink(sink);
    // Exactly one trace, from the destructor of the second holder. The failure in close() was
    // thrown and must not be traced too.
    ASSERT_EQ(traced.size(), 1u);
    EXPECT_EQ(traced[0].rfind("KEY-0202 [ Function = destructor:CertCloseStore", 0), 0u);
}

TEST_F(Sessions, ChainListsAreTakenWholeOrNotAtAll) {
    pki::P7Signed builder;
    builder.setChainCertList({load(pki_, "inter"), load(pki_, "root")});
    std::string m;
    // Built by moving: copying an empty certificate is itself refused.
    std::vector<pki::Certificate> holed;
    holed.push_back(load(pki_, "inter"));
    holed.push_back(load(pki_, "root"));
    holed.emplace_back();
    try {
        // The empty certificate comes last, so two good ones have been passed when it is met; the
        // message names its index, 2. A list taken over piece by piece would already have replaced
        // the old one by then.
        builder.setChainCertList(holed);
    } catch (const pki::P7SignedException& e) {
        m = e.getMessage();
    }
    EXPECT_EQ(m,
              "P7S-1101 [ Function = setChainCertList:if(in_chaincertlist[i].isEmpty() == TRUE), "
              "Value = 0x2 ] \r\n");
    // The list held before still goes into the message.
    builder.setSignerCert(load(pki_, "leaf_good"));
    builder.setHashAlgorithm(3);
    pki::Binary out;
    // Hands over out as the place for the message, and 20 is the length of a SHA-1 digest. The
    // second call with null only asks for the size again and does not detach out: encodeSignedData
    // has no output argument and still fills it, so out must stay alive until then.
    const uint32_t announced = builder.getSignedDataSize(&out, 20, 0);
    EXPECT_EQ(builder.getSignedDataSize(nullptr, 20, 0), announced);
    const uint8_t digest[20] = {};
    builder.encodeSignedData(digest, 20, true);
    EXPECT_EQ(uint32_t(out.length), announced);
    EXPECT_EQ(certificate_names(dir_, std::vector<uint8_t>(out.data, out.data + out.length)),
              (std::vector<std::string>{"Good Signer", "Kelo Vekar Test Intermediate",
                                        "Kelo Vekar Test Root"}));
}

TEST(SigningPeers, ToolVersions) {
    REQUIRE_TOOLS("openssl", "pdfsig");
    kv::test::ToolResult o = kv::test::run_tool({"openssl", "version"});
    ASSERT_EQ(o.out.rfind("OpenSSL ", 0), 0u) << o.out;
    // Skips the 8 characters of "OpenSSL "; atoi then stops at the first dot, which leaves the
    // major version.
    EXPECT_GE(std::atoi(o.out.c_str() + 8), 3) << o.out;
    kv::test::ToolResult p = kv::test::run_tool({"pdfsig", "-v"});
    // Both streams are joined, so it does not matter to which one the tool prints its version.
    const std::string text = p.out + p.err;
    size_t at = text.find("version ");
    ASSERT_NE(at, std::string::npos) << text;
    int major = std::atoi(text.c_str() + at + 8);
    // Reads the number after the first dot that follows "version ": "version 22.12.0" gives 22 and
    // 12. The comparison goes by major first, so 23.1 passes although its minor is below 12.
    int minor = std::atoi(text.c_str() + text.find('.', at) + 1);
    EXPECT_TRUE(major > 22 || (major == 22 && minor >= 12)) << text;
}

// A one-page PDF with a signature field whose /Contents is reserved as hex
// zeros; the byte range leaves out exactly the hex string.
struct ReservedPdf {
    std::string bytes;
    size_t contents_at = 0;  // offset of '<'
    size_t contents_end = 0; // offset after '>'
};

// Writes the file with placeholders first and measures it afterwards. The byte range describes the
// finished file, so it can only be filled in once all offsets are fixed, and filling it in must
// not move anything.
ReservedPdf build_pdf(int reserve) {
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [4 0 R] /SigFlags 3 >> >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [4 0 R] >>",
        "<< /Type /Annot /Subtype /Widget /FT /Sig /Rect [0 0 0 0] /T (Signature1) /F 132 /P 3 0 R "
        "/V 5 0 R >>",
        "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.sha1 /ByteRange [0 "
        "@@@@@@@@@@ @@@@@@@@@@ @@@@@@@@@@] /M (D:20260101000000Z) /Contents <" +
            std::string(size_t(reserve) * 2, '0') + "> >>",
    };
    std::string pdf = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is appended, since the cross-reference table needs the offset of
        // its first byte.
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t o : offsets) {
        char line[32];
        // A cross-reference entry must be exactly 20 bytes, line end included, which is why there
        // is a space before the newline.
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    ReservedPdf r;
    // "/Contents <" has 11 characters, so adding 10 lands on the '<'. The hex digits contain no
    // '>', so the next one found closes the string.
    r.contents_at = pdf.find("/Contents <") + 10;
    r.contents_end = pdf.find('>', r.contents_at) + 1;
    char range[40];
    // Three fields of width 10 and two spaces make 32 characters, the same as the placeholder, so
    // the replacement shifts no offset. The numbers are padded with blanks on the left, which PDF
    // allows between array items.
    std::snprintf(range, sizeof range, "%10zu %10zu %10zu", r.contents_at, r.contents_end,
                  pdf.size() - r.contents_end);
    pdf.replace(pdf.find("@@@@@@@@@@ @@@@@@@@@@ @@@@@@@@@@"), 32, range);
    r.bytes = pdf;
    return r;
}

TEST_F(Sessions, SignedPdfIsValidForPdfsig) {
    REQUIRE_TOOLS("pdfsig", "openssl");
    Selection s(pki_, "leaf_good");
    const int reserve = SecFmtGetPKCS7SignedDataSize(&s.record, 33, 1, nullptr, nullptr);
    ASSERT_GT(reserve, 0);
    ReservedPdf pdf = build_pdf(reserve);
    // The bytes before '<' and after '>' joined together, the same two ranges that /ByteRange
    // names and pdfsig will hash.
    const std::string covered =
        pdf.bytes.substr(0, pdf.contents_at) + pdf.bytes.substr(pdf.contents_end);
    Signed out = sign(s, std::vector<uint8_t>(covered.begin(), covered.end()), 64);
    ASSERT_EQ(out.end, 0);
    ASSERT_LE(int(out.signature.size()), reserve);
    std::string hex;
    static const char kHex[] = "0123456789ABCDEF";
    for (uint8_t b : out.signature) {
        hex.push_back(kHex[b >> 4]);
        hex.push_back(kHex[b & 15]);
    }
    std::string signed_pdf = pdf.bytes;
    // Overwrites the zeros just after '<' with two digits per byte. The signature is no longer
    // than the reserve, so the text fits, the unused zeros stay as padding and the file keeps its
    // length.
    signed_pdf.replace(pdf.contents_at + 1, hex.size(), hex);
    kv::test::write_text(dir_.file("signed.pdf"), signed_pdf);
    kv::test::write_text(dir_.file("covered.bin"), covered);
    kv::test::write_bytes(dir_.file("p7.der"), out.signature);

    // No signed attributes: nothing tagged [0] inside the signer information.
    std::vector<std::string> lines = kv::test::asn1parse_lines(dir_.file("p7.der"));
    size_t signer_infos = 0;
    // Depth 3 holds the members of SignedData. The digest algorithms are a SET there too, but the
    // signer information comes last, so the last match is kept.
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].find("d=3") != std::string::npos &&
            lines[i].find("SET") != std::string::npos) {
            signer_infos = i;
        }
    }
    ASSERT_GT(signer_infos, 0u);
    // Starts at the signer information because the embedded certificates, which come earlier, are
    // themselves tagged [0].
    for (size_t i = signer_infos; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].find("cont [ 0 ]"), std::string::npos) << lines[i];
    }
    EXPECT_EQ(certificate_names(dir_, out.signature),
              (std::vector<std::string>{"Good Signer", "Kelo Vekar Test Intermediate",
                                        "Kelo Vekar Test Root"}));
    EXPECT_EQ(signed_content(dir_, out.signature), sha1_by_openssl(dir_.file("covered.bin")));

    // -nocert leaves out the certificate check, so the verdict rests on the signature and the
    // digest alone.
    kv::test::ToolResult r = kv::test::run_tool({"pdfsig", "-nocert", dir_.file("signed.pdf")});
    EXPECT_NE(r.out.find("Signature is Valid."), std::string::npos) << r.out << r.err;
    std::string tampered = signed_pdf;
    size_t at = tampered.find("/MediaBox [0 0 200 200]") + 14;
    tampered[at] = '3'; // 200 -> 300, inside the covered range
    kv::test::write_text(dir_.file("tampered.pdf"), tampered);
    r = kv::test::run_tool({"pdfsig", "-nocert", dir_.file("tampered.pdf")});
    EXPECT_NE(r.out.find("Digest Mismatch"), std::string::npos) << r.out << r.err;
}

} // namespace
