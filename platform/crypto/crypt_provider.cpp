// Provider contexts, the one key loader, and hashes.
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/store.h>
#include <openssl/ui.h>
#include <openssl/x509.h>

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypt_internal.h"
#include "platform/crypto/crypto_control.h"
#include "platform/crypto/key_files.h"
#include "platform/crypto/md2.h"

namespace kv::crypto {

namespace {

// Differs from kProviderMagic, so a provider handle passed to a hash call is refused by hash_of,
// and the reverse by provider_of.
constexpr uint32_t kHashMagic = 0x48415348; // "HASH"

// A running hash. A non-null ctx means OpenSSL does the digest; a null one sends data to md2
// instead, and the calls below choose by that test alone.
struct HashObject {
    uint32_t magic = kHashMagic;
    ALG_ID algorithm = 0;
    EVP_MD_CTX* ctx = nullptr; // MD5 and SHA-1
    Md2 md2;
    ~HashObject() { EVP_MD_CTX_free(ctx); }
};

// A handle is the object's address. The magic is compared before another field is used, and
// CryptDestroyHash clears it before freeing the object.
HashObject* hash_of(HCRYPTHASH handle) {
    auto* h = reinterpret_cast<HashObject*>(handle);
    if (!h || h->magic != kHashMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return h;
}

// SHA-1 and RSA from the library's providers, asked once.
bool algorithms_available() {
    // A function-local static is initialised once even when threads race. The answer holds until
    // the process ends, a negative one included.
    static const bool ok = [] {
        EVP_MD* md = EVP_MD_fetch(nullptr, "SHA1", nullptr);
        EVP_KEYMGMT* rsa = EVP_KEYMGMT_fetch(nullptr, "RSA", nullptr);
        bool both = md && rsa;
        EVP_MD_free(md);
        EVP_KEYMGMT_free(rsa);
        return both;
    }();
    return ok;
}

// Keys are read without a prompt: a key under a passphrase does not load.
int no_passphrase(char*, int, int, void*) {
    // A negative result reports failure to the library, whereas zero would be a length, that of an
    // empty passphrase.
    return -1;
}

// A key from the bytes of its file: PEM or DER, PKCS#8 or the algorithm's own
// form, as the library's file loader reads them.
EVP_PKEY* load_key_bytes(const std::vector<unsigned char>& bytes) {
    // The BIO reads the vector in place, so bytes must stay unchanged until the BIO is freed.
    BIO* bio = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
    if (!bio) {
        return nullptr;
    }
    UI_METHOD* ui = UI_UTIL_wrap_read_pem_callback(no_passphrase, 0);
    OSSL_STORE_CTX* store =
        OSSL_STORE_attach(bio, "file", nullptr, nullptr, ui, nullptr, nullptr, nullptr, nullptr);
    EVP_PKEY* key = nullptr;
    if (store) {
        // Tells the store that only private keys are wanted, so it can pass over other objects in
        // the file, such as certificates or parameters.
        OSSL_STORE_expect(store, OSSL_STORE_INFO_PKEY);
        while (!key && !OSSL_STORE_eof(store)) {
            OSSL_STORE_INFO* info = OSSL_STORE_load(store);
            if (!info) {
                // A null result is not always an error: the store also returns null for an object
                // it skipped or at the end. In those cases the loop goes on and its eof test ends
                // it.
                if (OSSL_STORE_error(store)) {
                    break;
                }
                continue;
            }
            if (OSSL_STORE_INFO_get_type(info) == OSSL_STORE_INFO_PKEY) {
                // get1 returns a reference of its own, so the key survives the freeing of info
                // below.
                key = OSSL_STORE_INFO_get1_PKEY(info);
            }
            OSSL_STORE_INFO_free(info);
        }
        // The store goes first because it still reads from the BIO, and the BIO in turn goes
        // before the caller's bytes.
        OSSL_STORE_close(store);
    }
    BIO_free(bio);
    UI_destroy_method(ui);
    return key;
}

X509* load_certificate_file(const std::string& path) {
    // PEM (its first certificate) or DER, as the store reads it.
    BIO* bio = BIO_new_file(path.c_str(), "rb");
    if (!bio) {
        return nullptr;
    }
    X509* x = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    // The PEM attempt has read through the file, so the BIO is rewound before the same bytes are
    // tried as DER.
    if (!x) {
        BIO_reset(bio);
        x = d2i_X509_bio(bio, nullptr);
    }
    BIO_free(bio);
    return x;
}

// Identifies one state of a file. Replacing it by a rename changes the inode, and writing in place
// normally changes the time or the size, so either makes the cached key stale.
struct KeyStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    // Minus one marks a file that could not be used, a size no real file has, so even an empty
    // file stays distinct.
    off_t size = -1;
    int64_t mtime_ns = 0;
    bool operator==(const KeyStamp&) const = default;
};

KeyStamp stamp_of(const struct stat& st) {
    return KeyStamp{st.st_dev, st.st_ino, st.st_size,
                    int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

// A path that is missing or not a regular file gives the default stamp, whose size of -1
// matching_key turns down.
KeyStamp stamp_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return {};
    }
    return stamp_of(st);
}

// Keys that loaded and matched, kept while neither file changes: every
// signature opens its key twice (once to size it, once to sign), and the
// library's decoders are slow.
struct LoadedKey {
    KeyStamp key_stamp;
    KeyStamp cert_stamp;
    // The cache's own reference. Callers get further ones, so dropping an entry does not take a
    // key away from a context in use.
    EVP_PKEY* key = nullptr;
};

// Guards the map and the references its entries hold. As a function-local static it exists from
// its first use, whatever order other statics are initialised in.
std::mutex& key_cache_mutex() {
    static std::mutex m;
    return m;
}

std::map<std::string, LoadedKey>& key_cache() {
    // Never destroyed: the keys stay loaded until the process ends.
    static auto& cache = *new std::map<std::string, LoadedKey>;
    return cache;
}

// The key of the certificate file's "<name>.key", which must load without a
// passphrase and match the certificate; a new reference, or null.
EVP_PKEY* matching_key(const std::string& cert_path, const std::string& key_path) {
    // Regular files of a sane size only, as for every file read from the
    // stores; the key judged and read through the descriptors it was judged on.
    constexpr off_t kMaxFile = 1 << 20;
    std::vector<unsigned char> key_bytes;
    struct stat key_st {};
    // The key file is read before the cache is looked at, so a key file that read_key_file refuses
    // now is refused even if its key is still cached.
    if (!read_key_file(key_path, size_t(kMaxFile), key_bytes, key_st)) {
        return nullptr;
    }
    const KeyStamp key_stamp = stamp_of(key_st), cert_stamp = stamp_of(cert_path);
    // A negative size means there was no regular certificate file. The upper limit is 1 << 20, or
    // 1048576 bytes.
    if (cert_stamp.size < 0 || cert_stamp.size > kMaxFile) {
        return nullptr;
    }
    {
        // The reference must be taken under the lock: another thread could otherwise clear the
        // cache and free the key between the lookup and the up_ref. The lock ends with this block,
        // before the slow decoding.
        std::lock_guard<std::mutex> lock(key_cache_mutex());
        auto it = key_cache().find(cert_path);
        if (it != key_cache().end() && it->second.key_stamp == key_stamp &&
            it->second.cert_stamp == cert_stamp) {
            // The buffer holds private key bytes, which would stay in freed memory if the vector
            // were simply released.
            OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
            EVP_PKEY_up_ref(it->second.key);
            return it->second.key;
        }
    }
    // Decoded without the lock, so two threads may load the same key at once. Both get a valid
    // key, and the later one replaces the slot below.
    EVP_PKEY* key = load_key_bytes(key_bytes);
    OPENSSL_cleanse(key_bytes.data(), key_bytes.size());
    X509* cert = key ? load_certificate_file(cert_path) : nullptr;
    bool matches = key && cert && X509_check_private_key(cert, key) == 1;
    X509_free(cert);
    if (!matches) {
        EVP_PKEY_free(key);
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(key_cache_mutex());
    auto& cache = key_cache();
    // A full cache is emptied as a whole instead of choosing an entry to drop: with 64 paths held,
    // the next store leaves one. Keys handed out earlier live on through their callers'
    // references.
    if (cache.size() >= 64) {
        for (auto& [path, loaded] : cache) {
            EVP_PKEY_free(loaded.key);
        }
        cache.clear();
    }
    // For a new path this creates an entry with a null key, and freeing null does nothing. For a
    // stale entry the old key's reference is given up here.
    LoadedKey& slot = cache[cert_path];
    EVP_PKEY_free(slot.key);
    // Loading gave one reference, which goes to the caller; this second one belongs to the cache.
    EVP_PKEY_up_ref(key);
    slot = LoadedKey{key_stamp, cert_stamp, key};
    return key;
}

} // namespace

ProviderObject* provider_of(HCRYPTPROV handle) {
    auto* p = reinterpret_cast<ProviderObject*>(handle);
    if (!p || p->magic != kProviderMagic) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return p;
}

// Lends the context's key without adding a reference, so the pointer holds only while the context
// does. A caller that keeps it must take its own, as take_info does.
EVP_PKEY* provider_key(HCRYPTPROV handle) {
    ProviderObject* p = provider_of(handle);
    if (!p) {
        return nullptr;
    }
    if (!p->key) {
        SetLastError(NTE_BAD_KEYSET);
    }
    return p->key;
}

// Gives up the context's reference only; the cache or an open message may still hold the same key.
ProviderObject::~ProviderObject() {
    EVP_PKEY_free(key);
}

} // namespace kv::crypto

namespace kv::win32 {

using namespace kv::crypto;

// Opens a context in one of two forms. With CRYPT_VERIFYCONTEXT the container is ignored and no
// key is loaded; otherwise the container must name a certificate file with a matching key. The
// output handle stays zero unless the whole call succeeds.
BOOL CryptAcquireContextA(HCRYPTPROV* provider, LPCSTR container, LPCSTR provider_name, DWORD type,
                          DWORD flags) {
    if (!provider) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    *provider = 0;
    if (injected_failure("CryptAcquireContextA")) {
        return FALSE;
    }
    // A null name is accepted, and both named providers lead to the same code below.
    if (provider_name && std::strcmp(provider_name, MS_DEF_PROV_A) != 0 &&
        std::strcmp(provider_name, MS_ENHANCED_PROV_A) != 0) {
        SetLastError(NTE_KEYSET_NOT_DEF);
        return FALSE;
    }
    if (type != PROV_RSA_FULL) {
        SetLastError(NTE_PROV_TYPE_NOT_DEF);
        return FALSE;
    }
    if (!algorithms_available()) {
        SetLastError(NTE_PROVIDER_DLL_FAIL);
        return FALSE;
    }
    auto* p = new ProviderObject;
    if (!(flags & CRYPT_VERIFYCONTEXT)) {
        if (!container || !*container) {
            delete p;
            SetLastError(NTE_BAD_KEYSET);
            return FALSE;
        }
        // One loader whichever provider is named: the container is the
        // certificate's file in "MY", its key the "<name>.key" beside it.
        std::string cert_path = container;
        // A dot counts as an extension only in the last path component. "/pki/MY/card.cer" gives
        // "/pki/MY/card.key", while in "/pki.d/MY/card" the dot at 4 lies before the slash at 9,
        // so ".key" is appended to the full path.
        size_t slash = cert_path.rfind('/');
        size_t dot = cert_path.rfind('.');
        std::string key_path =
            (dot == std::string::npos || (slash != std::string::npos && dot < slash))
                ? cert_path + ".key"
                : cert_path.substr(0, dot) + ".key";
        EVP_PKEY* key = matching_key(cert_path, key_path);
        if (!key) {
            delete p;
            SetLastError(NTE_BAD_KEYSET);
            return FALSE;
        }
        // The reference from matching_key passes to the context, whose destructor releases it.
        p->key = key;
    }
    *provider = reinterpret_cast<HCRYPTPROV>(p);
    return TRUE;
}

BOOL CryptReleaseContext(HCRYPTPROV provider, DWORD flags) {
    (void)flags;
    ProviderObject* p = provider_of(provider);
    if (!p) {
        return FALSE;
    }
    if (injected_failure("CryptReleaseContext")) {
        // The handle is freed all the same, so that a failed release leaks nothing.
        p->magic = 0;
        delete p;
        return FALSE;
    }
    p->magic = 0;
    delete p;
    return TRUE;
}

// The provider handle must be valid, but the hash keeps no link to it and can be used after the
// context is released.
BOOL CryptCreateHash(HCRYPTPROV provider, ALG_ID algorithm, HCRYPTKEY key, DWORD flags,
                     HCRYPTHASH* hash) {
    (void)key;
    (void)flags;
    if (!hash) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    *hash = 0;
    ProviderObject* p = provider_of(provider);
    if (!p) {
        return FALSE;
    }
    if (injected_failure("CryptCreateHash")) {
        return FALSE;
    }
    // MD2 is the one accepted algorithm without a name here. It skips the OpenSSL setup, which
    // leaves ctx null and selects the Md2 member.
    const char* name = algorithm == CALG_MD5 ? "MD5" : algorithm == CALG_SHA1 ? "SHA1" : nullptr;
    if (!name && algorithm != CALG_MD2) {
        SetLastError(NTE_BAD_ALGID);
        return FALSE;
    }
    auto* h = new HashObject;
    h->algorithm = algorithm;
    if (name) {
        EVP_MD* md = EVP_MD_fetch(nullptr, name, nullptr);
        h->ctx = EVP_MD_CTX_new();
        bool ok = md && h->ctx && EVP_DigestInit_ex(h->ctx, md, nullptr) == 1;
        // An initialised context holds its own reference to the digest, so the fetched one is
        // released on success and failure alike.
        EVP_MD_free(md);
        if (!ok) {
            delete h;
            SetLastError(NTE_BAD_ALGID);
            return FALSE;
        }
    }
    *hash = reinterpret_cast<HCRYPTHASH>(h);
    return TRUE;
}

BOOL CryptHashData(HCRYPTHASH hash, const BYTE* data, DWORD length, DWORD flags) {
    (void)flags;
    HashObject* h = hash_of(hash);
    if (!h) {
        return FALSE;
    }
    if (injected_failure("CryptHashData")) {
        return FALSE;
    }
    // An empty piece succeeds whatever data is, so null is an error only when there are bytes to
    // read.
    if (length == 0) {
        return TRUE;
    }
    if (!data) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (h->ctx) {
        return EVP_DigestUpdate(h->ctx, data, length) == 1 ? TRUE : FALSE;
    }
    h->md2.update(data, length);
    return TRUE;
}

BOOL CryptGetHashParam(HCRYPTHASH hash, DWORD param, BYTE* data, DWORD* length, DWORD flags) {
    (void)flags;
    HashObject* h = hash_of(hash);
    if (!h || !length) {
        // For a bad handle hash_of has already set the error; only a missing length needs one
        // here.
        if (h) {
            SetLastError(E_INVALIDARG);
        }
        return FALSE;
    }
    if (injected_failure("CryptGetHashParam")) {
        return FALSE;
    }
    const DWORD size = h->ctx ? DWORD(EVP_MD_CTX_get_size(h->ctx)) : DWORD(Md2::kDigestSize);
    // The size is itself returned as a DWORD, so the buffer needs sizeof(DWORD) bytes whatever the
    // algorithm. For SHA-1 the value written is 20.
    if (param == HP_HASHSIZE) {
        if (!data) {
            *length = sizeof(DWORD);
            return TRUE;
        }
        if (*length < sizeof(DWORD)) {
            *length = sizeof(DWORD);
            SetLastError(ERROR_MORE_DATA);
            return FALSE;
        }
        std::memcpy(data, &size, sizeof size);
        *length = sizeof(DWORD);
        return TRUE;
    }
    if (param != HP_HASHVAL) {
        SetLastError(NTE_BAD_ALGID);
        return FALSE;
    }
    if (!data) {
        *length = size;
        return TRUE;
    }
    // A 16-byte buffer for a SHA-1 value is refused, and the length comes back as 20 so that the
    // caller can retry.
    if (*length < size) {
        *length = size;
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    if (h->ctx) {
        // A copy is finished so that the running digest stays usable.
        EVP_MD_CTX* copy = EVP_MD_CTX_new();
        unsigned int n = 0;
        bool ok = copy && EVP_MD_CTX_copy_ex(copy, h->ctx) == 1 &&
                  EVP_DigestFinal_ex(copy, data, &n) == 1;
        EVP_MD_CTX_free(copy);
        if (!ok) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return FALSE;
        }
    } else {
        h->md2.digest(data);
    }
    *length = size;
    return TRUE;
}

BOOL CryptDestroyHash(HCRYPTHASH hash) {
    HashObject* h = hash_of(hash);
    if (!h) {
        return FALSE;
    }
    // As with a message, an injected failure changes only the result: the hash is freed in both
    // cases.
    bool fail = injected_failure("CryptDestroyHash");
    h->magic = 0;
    delete h;
    return fail ? FALSE : TRUE;
}

} // namespace kv::win32
