// The signer certificate check: each result the signing document manager can
// see, over stores and lists made at test time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "imaging/pdf/signing/pki_cert_info.h"
#include "imaging/pdf/signing/pki_error.h"
#include "platform/crypto/crypto_control.h"
#include "platform/crypto/revocation.h"
#include "tests/support/test_pki.h"

using kv::test::PkiStores;
using kv::test::TestPki;

namespace {

// Runs the signer certificate check over stores filled at test time and compares the code it
// leaves with the expected one. PkiCertInfo::create takes the address of an int32_t, and
// verify_for_sign later writes its own code through that same address, so the variable must live
// as long as the object. One table drives the verdicts that come from local lists. The other tests
// take the refusals of create, and one object verified again and again while a scripted revocation
// backend changes its answer.
struct Case {
    const char* label;
    const char* certificate;
    bool in_my;                     // with its key
    int mode;                       // verification mode
    std::vector<std::string> lists; // in "CA"
    int result;
};

TEST(PkiCertInfo, ResultsForEachVerdict) {
    const TestPki& pki = TestPki::shared();
    // One list from each CA above leaf_good: the one from inter covers the leaf, the one from root
    // covers inter. The row with the revoked intermediate names inter2 instead, because its leaf
    // hangs under that CA.
    const std::vector<std::string> lists = {"inter", "root"};
    // Rows that share a certificate show what the mode changes. leaf_good without lists gives 0 in
    // mode 1 but 8 in mode 2, and leaf_revoked gives 10 in mode 1 but 0 in mode 0, while
    // leaf_expired gives 9 in both.
    const Case cases[] = {
        {"good", "leaf_good", true, 1, lists, 0},
        {"not in MY", "leaf_good", false, 1, lists, 6},
        {"in MY without its key", "leaf_nokey", false, 1, lists, 6},
        {"no root", "leaf_orphan", true, 1, lists, 7},
        {"revocation required without data", "leaf_good", true, 2, {}, 8},
        {"revocation accepted without data", "leaf_good", true, 1, {}, 0},
        {"expired", "leaf_expired", true, 1, lists, 9},
        {"revoked", "leaf_revoked", true, 1, lists, 10},
        {"bad signature", "leaf_stranger", true, 1, lists, 11},
        {"keyEncipherment only", "leaf_keyenc", true, 1, lists, 12},
        {"empty key usage", "leaf_kuempty", true, 1, lists, 12},
        {"no key usage", "leaf_noku", true, 1, lists, 0},
        {"revoked intermediate", "leaf_inter2", true, 1, {"inter2", "root"}, 13},
        {"mode 0 skips revocation", "leaf_revoked", true, 0, lists, 0},
        {"mode 0 still checks validity", "leaf_expired", true, 0, lists, 9},
        {"under a v3 CA without constraints", "leaf_nobc", true, 0, lists, 7},
    };
    for (const Case& c : cases) {
        // Constructed inside the loop, so that a row does not lean on certificates or lists added
        // by the row before it.
        PkiStores stores(pki);
        stores.add_trust();
        // Both extra intermediates are present in each row, so the 7 of the last row cannot come
        // from its issuer simply being absent from "CA".
        stores.add("CA", "inter2");
        stores.add("CA", "inter_nobc");
        for (const std::string& l : c.lists) {
            stores.add_crl(l);
        }
        if (c.in_my) {
            // leaf_nokey goes into MY without its key below, while leaf_good with in_my false is
            // left out altogether. The two situations must end in the same code, 6.
            stores.add_with_key(c.certificate);
        } else if (std::string(c.certificate) == "leaf_nokey") {
            stores.add("MY", c.certificate);
        }
        std::vector<uint8_t> der = pki.der(c.certificate);
        // -1 is no result code, so the 1 expected after create proves that create wrote it.
        int32_t result = -1;
        PkiCertInfo* info = PkiCertInfo::create(der.data(), der.size(), &result);
        ASSERT_NE(info, nullptr) << c.label;
        EXPECT_EQ(result, 1) << c.label;
        // The returned bool and the stored code must tell the same story: true goes with 0 and
        // false with any other code.
        EXPECT_EQ(info->verify_for_sign(c.mode, false), c.result == 0) << c.label;
        EXPECT_EQ(result, c.result) << c.label;
        EXPECT_EQ(info->getSerial(), pki.serial(c.certificate)) << c.label;
        info->release();
    }
}

TEST(PkiCertInfo, RefusedBytesAndEnvironment) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    int32_t result = -1;
    EXPECT_EQ(PkiCertInfo::create(nullptr, 0, &result), nullptr);
    EXPECT_EQ(result, 2);
    // The pointer is valid here and only the length is zero, so the length has to be checked on
    // its own. Both forms give 2.
    const uint8_t one = 0x30;
    EXPECT_EQ(PkiCertInfo::create(&one, 0, &result), nullptr);
    EXPECT_EQ(result, 2);
    // The header line of a PEM file is not DER, so the bytes pass the empty check and fail at
    // decoding, with 5 instead of 2.
    const std::string garbage = "-----BEGIN CERTIFICATE-----";
    EXPECT_EQ(PkiCertInfo::create(reinterpret_cast<const uint8_t*>(garbage.data()), garbage.size(),
                                  &result),
              nullptr);
    EXPECT_EQ(result, 5);
    std::vector<uint8_t> der = pki.der("leaf_good");
    // Good bytes are still refused when there is no address for the result, since later verdicts
    // would have nowhere to go.
    EXPECT_EQ(PkiCertInfo::create(der.data(), der.size(), nullptr), nullptr);

    std::vector<std::string> traced;
    // The sink captures `traced` by reference, so the earlier sink has to be back in place before
    // this test returns.
    auto sink = pki::setTraceSink([&](const std::string& t) { traced.push_back(t); });
    {
        // The scope limits the forced failure to this one create. Its error value reappears in the
        // traced message as 0x8009001d.
        kv::crypto::FailCall fail("CryptAcquireContextA", kv::win32::NTE_PROVIDER_DLL_FAIL);
        EXPECT_EQ(PkiCertInfo::create(der.data(), der.size(), &result), nullptr);
    }
    pki::setTraceSink(sink);
    EXPECT_EQ(result, 4);
    EXPECT_EQ(traced, std::vector<std::string>{"ErrorID = CONF-4701\r\nMessage = 0x8009001d"});
}

TEST(PkiCertInfo, VerdictTextsAndTheNetworkPath) {
    const TestPki& pki = TestPki::shared();
    PkiStores stores(pki);
    stores.add_trust();
    stores.add_with_key("leaf_good");
    // No local lists: the network check decides, here through a script.
    auto script = std::make_shared<kv::crypto::ScriptedRevocation>();
    // Answers are keyed by serial number and can be replaced between calls, which lets one
    // PkiCertInfo meet several outcomes below.
    script->answer(pki.serial("leaf_good"), kv::win32::CRYPT_E_REVOKED);
    auto previous = kv::crypto::set_revocation_backend(script);
    std::vector<uint8_t> der = pki.der("leaf_good");
    int32_t result = -1;
    PkiCertInfo* info = PkiCertInfo::create(der.data(), der.size(), &result);
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->verify_for_sign(1, true));
    EXPECT_EQ(result, 10);
    EXPECT_EQ(info->record().getVerdictText(), "この証明書は使用できません。");
    EXPECT_EQ(info->record().getReasonText(), "証明書が失効しています。");
    EXPECT_EQ(info->record().getRevocationText(), "証明書の失効確認あり(オンライン)");
    script->answer(pki.serial("leaf_good"), kv::win32::CRYPT_E_REVOCATION_OFFLINE);
    EXPECT_TRUE(info->verify_for_sign(1, true)) << "offline is accepted in this mode";
    EXPECT_EQ(result, 0);
    // Acceptance does not wipe the finding: the code is 0, yet the record keeps status 2 and the
    // text saying that revocation could not be confirmed.
    EXPECT_EQ(info->record().getStatus(), 2);
    EXPECT_EQ(info->record().getReasonText(), "証明書の失効確認ができません。");
    // The script still answers offline. Only the mode has changed, from 1 to 2, and that alone
    // turns 0 into 8.
    EXPECT_FALSE(info->verify_for_sign(2, true));
    EXPECT_EQ(result, 8);
    EXPECT_TRUE(info->verify_for_sign(0, true));
    // Mode 0 reports that no revocation check was made even though the network flag is true. The
    // trailing space belongs to the expected text.
    EXPECT_EQ(info->record().getRevocationText(), "証明書の失効確認なし ");
    info->release();
    kv::crypto::set_revocation_backend(previous);
}

} // namespace
