// The network back end of revocation checking: OCSP first, then the
// distribution point's revocation list, over plain HTTP to the addresses the
// certificate names and nowhere else.
#include <openssl/err.h>
#include <openssl/http.h>
#include <openssl/ocsp.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "platform/crypto/cert_objects.h"
#include "platform/crypto/revocation.h"
#include "platform/crypto/revocation_judges.h"

namespace kv::crypto {

namespace {

bool is_http(const char* url) {
    return url && std::strncmp(url, "http://", 7) == 0;
}

std::string ocsp_address(X509* cert) {
    std::string out;
    STACK_OF(OPENSSL_STRING)* urls = X509_get1_ocsp(cert);
    for (int i = 0; urls && i < sk_OPENSSL_STRING_num(urls); ++i) {
        const char* u = sk_OPENSSL_STRING_value(urls, i);
        if (is_http(u)) {
            out = u;
            break;
        }
    }
    X509_email_free(urls);
    return out;
}

std::string crl_address(X509* cert) {
    std::string out;
    auto* points = static_cast<STACK_OF(DIST_POINT)*>(
        X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
    for (int i = 0; points && out.empty() && i < sk_DIST_POINT_num(points); ++i) {
        DIST_POINT* dp = sk_DIST_POINT_value(points, i);
        // Type 0 is the full name form of the union; reading `fullname` from the other form, a
        // name relative to the issuer, would misread its pointer. A point may also have no name at
        // all.
        if (!dp->distpoint || dp->distpoint->type != 0) {
            continue;
        }
        GENERAL_NAMES* names = dp->distpoint->name.fullname;
        for (int k = 0; k < sk_GENERAL_NAME_num(names); ++k) {
            GENERAL_NAME* g = sk_GENERAL_NAME_value(names, k);
            if (g->type != GEN_URI) {
                continue;
            }
            const ASN1_IA5STRING* uri = g->d.uniformResourceIdentifier;
            std::string u(reinterpret_cast<const char*>(ASN1_STRING_get0_data(uri)),
                          size_t(ASN1_STRING_length(uri)));
            if (u.find('\0') == std::string::npos && is_http(u.c_str())) {
                out = u;
                break;
            }
        }
    }
    sk_DIST_POINT_pop_free(points, DIST_POINT_free);
    return out;
}

// The issuer of the last certificate of a chain: a certificate of "CA" or
// "ROOT" whose subject is its issuer and whose key verifies it.
CertObject* find_issuer(X509* cert) {
    for (const char* name : {"CA", "ROOT"}) {
        std::unique_ptr<CertStoreObject> store(load_store(name));
        for (CertObject* c : store->certs) {
            if (X509_NAME_cmp(X509_get_subject_name(c->x509), X509_get_issuer_name(cert)) == 0) {
                EVP_PKEY* key = X509_get0_pubkey(c->x509);
                if (key && X509_verify(cert, key) == 1) {
                    // The store is destroyed on return, so the caller gets a reference of its own;
                    // check() gives it back with release().
                    add_ref(c);
                    return c;
                }
            }
        }
    }
    return nullptr;
}

bool read_all(BIO* bio, size_t most, std::vector<uint8_t>& out) {
    uint8_t chunk[16384];
    for (;;) {
        int n = BIO_read(bio, chunk, sizeof chunk);
        if (n <= 0) {
            return !out.empty();
        }
        // Tested before the insert, so `out` never grows past the limit: with 20000 allowed, one
        // full chunk of 16384 fits and a second, making 32768, is refused.
        if (out.size() + size_t(n) > most) {
            return false;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
}

} // namespace

// Works from the outside in: the envelope's status, then nonce and signature, and only then what
// the answer says about `id`. A certificate status is thus read only from an answer whose
// signature has been verified.
DWORD judge_ocsp_answer(const uint8_t* der, size_t length, OCSP_REQUEST* request, OCSP_CERTID* id,
                        X509* issuer) {
    const unsigned char* p = der;
    // d2i takes a long, which has 32 bits on some platforms; the bound keeps the cast from turning
    // a large length negative.
    OCSP_RESPONSE* response =
        length <= 0x7FFFFFFF ? d2i_OCSP_RESPONSE(nullptr, &p, long(length)) : nullptr;
    if (!response || OCSP_response_status(response) != OCSP_RESPONSE_STATUS_SUCCESSFUL) {
        OCSP_RESPONSE_free(response);
        ERR_clear_error();
        return CRYPT_E_REVOCATION_OFFLINE;
    }
    DWORD result = CRYPT_E_REVOCATION_OFFLINE;
    OCSP_BASICRESP* basic = OCSP_response_get1_basic(response);
    X509_STORE* trust = X509_STORE_new();
    STACK_OF(X509)* certs = sk_X509_new_null();
    // Only the issuer is trusted. The partial chain flag lets it end the chain even when it is an
    // intermediate and not self-signed; without the flag such a chain would fail. The store takes
    // its own reference, the stack does not.
    if (basic && trust && certs && X509_STORE_add_cert(trust, issuer) &&
        sk_X509_push(certs, issuer) && X509_STORE_set_flags(trust, X509_V_FLAG_PARTIAL_CHAIN)) {
        // The answer must be signed by the issuer or a responder it names, and
        // carry back our nonce when it carries one.
        if (OCSP_check_nonce(request, basic) == 0 ||
            OCSP_basic_verify(basic, certs, trust, 0) != 1) {
            // OCSP_check_nonce() gives 0 only when both nonces are present and differ. A responder
            // that leaves the nonce out gives -1, and its answer goes on to the signature check.
            result = NTE_BAD_SIGNATURE;
        } else {
            int status = -1, reason = 0;
            ASN1_GENERALIZEDTIME *revoked_at = nullptr, *this_update = nullptr,
                                 *next_update = nullptr;
            // The lookup comes first because it sets the two times the validity check reads. 300
            // seconds of clock difference are allowed, and -1 sets no limit on the age of
            // this_update.
            if (!OCSP_resp_find_status(basic, id, &status, &reason, &revoked_at, &this_update,
                                       &next_update) ||
                !OCSP_check_validity(this_update, next_update, 300, -1)) {
                result = CRYPT_E_NO_REVOCATION_CHECK;
            } else if (status == V_OCSP_CERTSTATUS_GOOD) {
                result = 0;
            } else if (status == V_OCSP_CERTSTATUS_REVOKED) {
                result = CRYPT_E_REVOKED;
            } else {
                result = CRYPT_E_NOT_IN_REVOCATION_DATABASE;
            }
        }
    }
    sk_X509_free(certs); // the issuer stays the caller's
    X509_STORE_free(trust);
    OCSP_BASICRESP_free(basic);
    OCSP_RESPONSE_free(response);
    ERR_clear_error();
    return result;
}

// Name and signature are checked before dates and entries, so nothing from a list that `issuer`
// did not sign decides the result. `result` starts at 0 and stays there when no entry revokes the
// certificate.
DWORD judge_crl(const uint8_t* der, size_t length, X509* cert, X509* issuer) {
    const unsigned char* p = der;
    X509_CRL* crl = length <= 0x7FFFFFFF ? d2i_X509_CRL(nullptr, &p, long(length)) : nullptr;
    if (!crl) {
        ERR_clear_error();
        return CRYPT_E_REVOCATION_OFFLINE;
    }
    DWORD result = 0;
    EVP_PKEY* key = X509_get0_pubkey(issuer);
    time_t now = std::time(nullptr);
    if (X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_subject_name(issuer)) != 0 || !key ||
        X509_CRL_verify(crl, key) != 1) {
        result = NTE_BAD_SIGNATURE;
    } else if (X509_cmp_time(X509_CRL_get0_lastUpdate(crl), &now) > 0 ||
               (X509_CRL_get0_nextUpdate(crl) &&
                X509_cmp_time(X509_CRL_get0_nextUpdate(crl), &now) < 0)) {
        // Either the list is dated in the future or its next update has passed. That second date
        // is optional in a list, and without it only the first test applies.
        result = CRYPT_E_NO_REVOCATION_CHECK;
    } else {
        X509_REVOKED* entry = nullptr;
        // 1 means revoked. A certificate whose entry says it was removed from the list gives 2 and
        // keeps the result 0, like one with no entry.
        if (X509_CRL_get0_by_cert(crl, &entry, cert) == 1) {
            result = CRYPT_E_REVOKED;
        }
    }
    X509_CRL_free(crl);
    ERR_clear_error();
    return result;
}

namespace {

class NetworkRevocation : public RevocationBackend {
public:
    explicit NetworkRevocation(const NetworkOptions& o) : options_(o) {}

    // Each certificate is judged against the next one in the chain, the last against an issuer
    // from the stores. The first error ends the walk and is reported with its position: in a chain
    // of three whose first is good and second revoked, the answer is CRYPT_E_REVOKED at 1.
    RevocationAnswer check(const std::vector<PCCERT_CONTEXT>& chain) override {
        RevocationAnswer answer;
        for (size_t i = 0; i < chain.size(); ++i) {
            X509* cert = cert_of(chain[i])->x509;
            CertObject* found = nullptr;
            X509* issuer = nullptr;
            if (i + 1 < chain.size()) {
                issuer = cert_of(chain[i + 1])->x509;
            } else {
                found = find_issuer(cert);
                issuer = found ? found->x509 : nullptr;
            }
            DWORD error = issuer ? check_one(cert, issuer) : CRYPT_E_NO_REVOCATION_CHECK;
            // Only now, since `issuer` may point into `found`. For an issuer taken from the chain
            // `found` is null.
            release(found);
            if (error) {
                answer = RevocationAnswer{error, DWORD(i)};
                break;
            }
        }
        ERR_clear_error();
        return answer;
    }

private:
    // An OCSP address settles which way is taken: whatever ask_ocsp() returns is the verdict,
    // offline included, and the list is fetched only for a certificate without such an address.
    DWORD check_one(X509* cert, X509* issuer) {
        std::string ocsp = ocsp_address(cert);
        if (!ocsp.empty()) {
            return ask_ocsp(cert, issuer, ocsp);
        }
        std::string crl = crl_address(cert);
        if (!crl.empty()) {
            return fetch_crl(cert, issuer, crl);
        }
        return CRYPT_E_NO_REVOCATION_CHECK;
    }

    DWORD ask_ocsp(X509* cert, X509* issuer, const std::string& url) {
        char *host = nullptr, *port = nullptr, *path = nullptr;
        int ssl = 0;
        if (!OSSL_HTTP_parse_url(url.c_str(), &ssl, nullptr, &host, &port, nullptr, &path, nullptr,
                                 nullptr) ||
            ssl) {
            OPENSSL_free(host);
            OPENSSL_free(port);
            OPENSSL_free(path);
            return CRYPT_E_NO_REVOCATION_CHECK;
        }
        DWORD result = CRYPT_E_REVOCATION_OFFLINE;
        OCSP_REQUEST* request = OCSP_REQUEST_new();
        // The SHA-1 here only names the certificate, by hashes of the issuer's name and key plus
        // the serial number; it signs nothing. The same id later finds the matching entry in the
        // answer.
        OCSP_CERTID* id = OCSP_cert_to_id(EVP_sha1(), cert, issuer);
        OCSP_CERTID* id_for_request = id ? OCSP_CERTID_dup(id) : nullptr;
        BIO* body = nullptr;
        BIO* reply = nullptr;
        if (request && id_for_request && OCSP_request_add0_id(request, id_for_request)) {
            // The request now owns the copy; clearing the pointer keeps the cleanup below from
            // freeing it twice. `id` itself stays separate for the lookup in the answer.
            id_for_request = nullptr;
            if (OCSP_request_add1_nonce(request, nullptr, -1)) {
                body = ASN1_item_i2d_mem_bio(ASN1_ITEM_rptr(OCSP_REQUEST),
                                             reinterpret_cast<const ASN1_VALUE*>(request));
            }
        }
        if (body) {
            reply = OSSL_HTTP_transfer(nullptr, host, port, path, 0, "", nullptr, nullptr, nullptr,
                                       nullptr, nullptr, 0, nullptr, "application/ocsp-request",
                                       body, "application/ocsp-response", 1,
                                       options_.max_ocsp_bytes, options_.timeout_seconds, 0);
        }
        if (reply) {
            std::vector<uint8_t> answer;
            result = read_all(reply, options_.max_ocsp_bytes, answer)
                         ? judge_ocsp_answer(answer.data(), answer.size(), request, id, issuer)
                         : CRYPT_E_REVOCATION_OFFLINE;
        }
        BIO_free(reply);
        BIO_free(body);
        OCSP_CERTID_free(id_for_request);
        OCSP_CERTID_free(id);
        OCSP_REQUEST_free(request);
        OPENSSL_free(host);
        OPENSSL_free(port);
        OPENSSL_free(path);
        return result;
    }

    DWORD fetch_crl(X509* cert, X509* issuer, const std::string& url) {
        BIO* reply =
            OSSL_HTTP_get(url.c_str(), "", nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr,
                          nullptr, 1, options_.max_crl_bytes, options_.timeout_seconds);
        if (!reply) {
            return CRYPT_E_REVOCATION_OFFLINE;
        }
        std::vector<uint8_t> list;
        bool read = read_all(reply, options_.max_crl_bytes, list);
        BIO_free(reply);
        return read ? judge_crl(list.data(), list.size(), cert, issuer)
                    : CRYPT_E_REVOCATION_OFFLINE;
    }

    NetworkOptions options_;
};

} // namespace

std::shared_ptr<RevocationBackend> make_network_revocation(const NetworkOptions& options) {
    return std::make_shared<NetworkRevocation>(options);
}

} // namespace kv::crypto
