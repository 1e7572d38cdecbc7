// System stores as folders of certificate files, and the store calls.
//
// Opening a store reads its folder as it is at that moment. Parsed files are
// kept per folder and reused while a file's identity, size and time are
// unchanged (and, in "MY", its key file's), so that the many short-lived
// stores of one verification do not parse every certificate again.
#include <dirent.h>
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

#include "base/utf16.h"
#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypto_control.h"
#include "platform/crypto/key_files.h"

namespace kv::crypto {

namespace {

// Caps on how much of a file is read into memory: 1 MiB for a certificate file and 16 MiB
// (16777216 bytes) for a revocation list. Both fit an int, which pem_objects relies on when it
// casts the size for BIO_new_mem_buf.
constexpr size_t kMaxCertificateFile = 1u << 20;
constexpr size_t kMaxCrlFile = 16u << 20;

// What load_store compares to decide whether a parsed file can be reused. A default-made stamp
// stands for "no usable file", and two such stamps are equal, so a key that stays absent does not
// force a new parse.
struct FileStamp {
    dev_t dev = 0;
    ino_t ino = 0;
    // -1 cannot be mistaken for an empty file, whose size is 0; callers test size < 0 or size >=
    // 0.
    off_t size = -1;
    int64_t mtime_ns = 0;
    // A key's owner and mode decide whether it is used.
    uid_t uid = 0;
    mode_t mode = 0;
    // Memberwise, so a change of owner or mode alone already makes the stamps differ.
    bool operator==(const FileStamp&) const = default;
};

// The parse result of one file. It owns one reference to each object in its lists, and stores
// opened from it take their own, so dropping an entry does not disturb contexts still in use.
struct CachedFile {
    FileStamp stamp;
    FileStamp key_stamp; // size -1: no key file
    std::vector<CertObject*> certs;
    std::vector<CrlObject*> crls;
    ~CachedFile() {
        for (CertObject* c : certs) {
            release(c);
        }
        for (CrlObject* c : crls) {
            release(c);
        }
    }
};

// Guards cache() and the entries in it. load_store holds it from the first lookup until its store
// has taken its references.
std::mutex& cache_mutex() {
    static std::mutex m;
    return m;
}

// Outer key: the folder path; inner key: the bare file name within that folder.
std::map<std::string, std::map<std::string, std::unique_ptr<CachedFile>>>& cache() {
    static std::map<std::string, std::map<std::string, std::unique_ptr<CachedFile>>> folders;
    return folders;
}

// Case matters: "ca.crl" matches ".crl" (6 - 4 = 2, compared from index 2), while "ca.CRL" does
// not and would be parsed as a certificate. The size test comes first because the subtraction
// would wrap for a shorter name.
bool ends_with(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

FileStamp stamp_of(const struct stat& st) {
    // Seconds and nanoseconds are joined into one number, so 2 s and 5 ns become 2000000005, and
    // two writes within the same second can still be told apart.
    return FileStamp{st.st_dev,  st.st_ino,
                     st.st_size, int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                     st.st_uid,  st.st_mode};
}

// The stamp of the key file at path when it may be used; size -1 when there
// is none or it is refused (the refusal told).
FileStamp usable_key(const std::string& path, bool folder_refused) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        return FileStamp{};
    }
    // The folder's refusal was already reported once by load_store, so its keys are dropped here
    // without a message for each file.
    if (folder_refused) {
        return FileStamp{};
    }
    const std::string refusal = key_file_refusal(path, st);
    report_refusal(path, refusal);
    // A refused key gets the same stamp as a missing one. Once its owner or mode is put right the
    // stamp changes, and load_store parses the certificate again with the key counted.
    return refusal.empty() ? stamp_of(st) : FileStamp{};
}

// The stamp of a regular file at path; size -1 when there is none.
FileStamp stat_regular(const std::string& path) {
    struct stat st {};
    // stat follows symbolic links, so a link to a regular file counts, while folders, pipes and
    // devices do not.
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
        return FileStamp{};
    }
    return stamp_of(st);
}

// A regular file read whole under a size cap, opened without blocking.
bool read_capped(const std::string& path, size_t cap, std::vector<BYTE>& out, FileStamp& stamp) {
    // The path may have changed since load_store looked at it. Without O_NONBLOCK, opening a pipe
    // put in its place would wait for a writer while the cache lock is held.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    // Type and size are checked on the open descriptor, not on the path, so they describe the very
    // file that is read. The cap is tested before the buffer is sized.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && size_t(st.st_size) <= cap;
    if (ok) {
        stamp = stamp_of(st);
        out.resize(size_t(st.st_size));
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = ::read(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            done += size_t(n);
        }
        // Cuts the unfilled tail when the file turned out shorter than fstat said.
        out.resize(done);
    }
    ::close(fd);
    return ok;
}

bool looks_pem(const std::vector<BYTE>& bytes) {
    static const char kBegin[] = "-----BEGIN";
    // Searches the whole content, so explanatory text ahead of the first block does no harm. The -
    // 1 leaves out the literal's terminating zero: 10 characters are compared.
    return std::search(bytes.begin(), bytes.end(), kBegin, kBegin + sizeof kBegin - 1) !=
           bytes.end();
}

// Turns each PEM block that `read` accepts back into DER, so that parse_file can pass PEM and
// binary files alike to make_cert or make_crl. One file may hold several objects; they come out in
// file order.
template <typename T, typename Read, typename Encode, typename Free>
std::vector<std::vector<BYTE>> pem_objects(const std::vector<BYTE>& bytes, Read read, Encode encode,
                                           Free free_one) {
    std::vector<std::vector<BYTE>> out;
    BIO* bio = BIO_new_mem_buf(bytes.data(), int(bytes.size()));
    if (!bio) {
        return out;
    }
    // Ends at the first read that gives no object, which is normally the end of the text.
    while (T* object = read(bio, nullptr, nullptr, nullptr)) {
        unsigned char* p = nullptr;
        // With p null the encoder allocates the buffer itself; it is copied out and must go back
        // through OPENSSL_free.
        int n = encode(object, &p);
        if (n > 0) {
            out.emplace_back(p, p + n);
        }
        OPENSSL_free(p);
        free_one(object);
    }
    BIO_free(bio);
    return out;
}

// Parses one file's bytes into objects whose first reference passes to the returned entry. An
// entry is returned even when nothing could be parsed, so a file of another kind is remembered as
// empty and not parsed again until its stamp changes.
std::unique_ptr<CachedFile> parse_file(const std::string& path, bool is_crl,
                                       const std::vector<BYTE>& bytes) {
    auto file = std::make_unique<CachedFile>();
    std::vector<std::vector<BYTE>> ders;
    if (looks_pem(bytes)) {
        ders = is_crl ? pem_objects<X509_CRL>(bytes, PEM_read_bio_X509_CRL, i2d_X509_CRL,
                                              X509_CRL_free)
                      : pem_objects<X509>(bytes, PEM_read_bio_X509, i2d_X509, X509_free);
    } else {
        ders.push_back(bytes);
    }
    // A file that fails to parse sets the last error, but it is simply left out of the store.
    // Restoring the value keeps that from showing up as an error of the call that opened the
    // store.
    DWORD saved = GetLastError();
    for (const auto& der : ders) {
        if (is_crl) {
            if (CrlObject* c = make_crl(der.data(), der.size())) {
                file->crls.push_back(c);
            }
        } else if (CertObject* c = make_cert(der.data(), der.size())) {
            c->file = path;
            file->certs.push_back(c);
        }
    }
    SetLastError(saved);
    return file;
}

} // namespace

// Builds a new store for the caller to own; a folder that cannot be opened gives an empty store,
// not null. The names are listed first, then the cache is brought in line with the files under the
// lock, and last the store takes its references.
CertStoreObject* load_store(const std::string& name) {
    std::string folder = store_folder(name);
    auto* store = new CertStoreObject;
    store->name = name;
    std::vector<std::string> names;
    const bool with_keys = name == "MY";
    bool keys_refused = false;
    if (DIR* dir = ::opendir(folder.c_str())) {
        struct stat st {};
        // Checked through the open directory, so the verdict belongs to the folder being listed. A
        // refusal keeps the certificates and only turns off their keys.
        if (with_keys && ::fstat(::dirfd(dir), &st) == 0) {
            const std::string refusal = key_folder_refusal(folder, st);
            report_refusal(folder, refusal);
            keys_refused = !refusal.empty();
        }
        while (struct dirent* e = ::readdir(dir)) {
            std::string n = e->d_name;
            // Key files are not store members; they are looked up later from the name of their
            // certificate.
            if (n == "." || n == ".." || ends_with(n, ".key")) {
                continue;
            }
            names.push_back(n);
        }
        ::closedir(dir);
    }
    // readdir gives no fixed order. Sorting makes enumeration and "first match" searches come out
    // the same on each opening.
    std::sort(names.begin(), names.end());

    std::lock_guard<std::mutex> lock(cache_mutex());
    auto& files = cache()[folder];
    // Entries still valid are moved here and fresh ones added. Whatever stays behind in `files`,
    // such as deleted files, goes away at the assignment below.
    std::map<std::string, std::unique_ptr<CachedFile>> kept;
    for (const std::string& n : names) {
        std::string path = folder + "/" + n;
        bool is_crl = ends_with(n, ".crl");
        FileStamp stamp = stat_regular(path);
        if (stamp.size < 0) {
            continue;
        }
        std::string key_path;
        FileStamp key_stamp;
        if (with_keys && !is_crl) {
            size_t dot = n.rfind('.');
            // The last extension is replaced: "a.b.cer" looks for "a.b.key", and a name without a
            // dot just gets ".key" added. "a.cer" and "a.pem" therefore share "a.key".
            key_path = folder + "/" + (dot == std::string::npos ? n : n.substr(0, dot)) + ".key";
            key_stamp = usable_key(key_path, keys_refused);
        }
        auto it = files.find(n);
        // Both stamps must match, because has_key_file is fixed in the parsed objects: adding,
        // removing or changing the key has to lead to new ones.
        if (it != files.end() && it->second->stamp == stamp && it->second->key_stamp == key_stamp) {
            kept[n] = std::move(it->second);
            continue;
        }
        std::vector<BYTE> bytes;
        FileStamp read_stamp;
        if (!read_capped(path, is_crl ? kMaxCrlFile : kMaxCertificateFile, bytes, read_stamp)) {
            continue;
        }
        auto parsed = parse_file(path, is_crl, bytes);
        // The stamp taken from the descriptor that was read, not the earlier one from the path. If
        // the file was replaced in between, the stamp still belongs to these bytes.
        parsed->stamp = read_stamp;
        parsed->key_stamp = key_stamp;
        // Set before the objects are shared. Later key changes produce new objects, so a context
        // already handed out keeps the answer it had.
        for (CertObject* c : parsed->certs) {
            c->has_key_file = key_stamp.size >= 0;
        }
        kept[n] = std::move(parsed);
    }
    files = std::move(kept);
    // Still under the lock: another thread's load could otherwise drop an entry before its objects
    // have gained this store's reference.
    for (const std::string& n : names) {
        auto it = files.find(n);
        if (it == files.end()) {
            continue;
        }
        for (CertObject* c : it->second->certs) {
            add_ref(c);
            store->certs.push_back(c);
        }
        for (CrlObject* c : it->second->crls) {
            add_ref(c);
            store->crls.push_back(c);
        }
    }
    return store;
}

} // namespace kv::crypto

namespace kv::win32 {

using namespace kv::crypto;

namespace {

// The name that a find call compares with, decoded once.
struct NameKey {
    X509_NAME* name = nullptr;
    explicit NameKey(const CERT_NAME_BLOB* blob) {
        // `name` stays null for a missing blob, null data or bytes that do not decode; the find
        // calls report all three as "not found".
        if (blob && blob->pbData) {
            // d2i_X509_NAME moves the pointer it is given, so it works on a copy and the caller's
            // blob is left alone.
            const unsigned char* p = blob->pbData;
            name = d2i_X509_NAME(nullptr, &p, long(blob->cbData));
        }
    }
    ~NameKey() { X509_NAME_free(name); }
};

// Position after `previous` in the store (0 for none); frees previous.
size_t next_index(CertStoreObject* store, PCCERT_CONTEXT previous) {
    if (!previous) {
        return 0;
    }
    CertObject* prev = cert_of(previous);
    // A context that is not in this store leaves the position at the end, so the search stops
    // instead of starting over.
    size_t at = store->certs.size();
    for (size_t i = 0; i < store->certs.size(); ++i) {
        // Compares object identity, not content. With certificates A, B, C and previous B the
        // result is 2, the index of C.
        if (store->certs[i] == prev) {
            at = i + 1;
            break;
        }
    }
    // Comes after the search, since this may be the caller's last use of the object.
    release(prev);
    return at;
}

// Gives the caller a reference of its own, to be returned through CertFreeCertificateContext. The
// context stays usable after the store is closed.
PCCERT_CONTEXT hand_out(CertObject* c) {
    add_ref(c);
    return c;
}

} // namespace

HCERTSTORE CertOpenSystemStoreA(HCRYPTPROV provider, LPCSTR name) {
    if (injected_failure("CertOpenSystemStoreA")) {
        return nullptr;
    }
    // An empty folder path marks a name that is no known store. A known store whose folder is
    // missing opens as an empty one instead.
    if (!name || store_folder(name).empty()) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    (void)provider;
    return load_store(name);
}

BOOL CertCloseStore(HCERTSTORE store, DWORD flags) {
    (void)flags;
    if (!store) {
        return TRUE;
    }
    CertStoreObject* s = store_of(store);
    if (!s) {
        return FALSE;
    }
    if (injected_failure("CertCloseStore")) {
        // A store that cannot be closed is still freed: nothing may leak.
        s->magic = 0;
        delete s;
        return FALSE;
    }
    s->magic = 0;
    delete s;
    return TRUE;
}

PCCERT_CONTEXT CertCreateCertificateContext(DWORD encoding, const BYTE* encoded, DWORD length) {
    (void)encoding;
    if (injected_failure("CertCreateCertificateContext")) {
        return nullptr;
    }
    // The new object starts with a count of one, and that reference is the caller's.
    return make_cert(encoded, length);
}

PCCERT_CONTEXT CertDuplicateCertificateContext(PCCERT_CONTEXT context) {
    CertObject* c = cert_of(context);
    // No copy is made: the same pointer comes back with its count raised, so each duplicate needs
    // its own free.
    return c ? hand_out(c) : nullptr;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT context) {
    if (!context) {
        return TRUE;
    }
    CertObject* c = cert_of(context);
    if (!c) {
        return FALSE;
    }
    release(c);
    return TRUE;
}

// Walks the store by feeding each result back in as `previous`, which is freed on the way. The end
// is null with CRYPT_E_NOT_FOUND. A caller that stops early must free the last context itself.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE store, PCCERT_CONTEXT previous) {
    return CertFindCertificateInStore(store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                      CERT_FIND_ANY, nullptr, previous);
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE store, DWORD encoding, DWORD find_flags,
                                          DWORD find_type, const void* find_para,
                                          PCCERT_CONTEXT previous) {
    (void)encoding;
    (void)find_flags;
    CertStoreObject* s = store_of(store);
    if (!s) {
        // `previous` is used up on failure paths too, so a caller's loop need not free it after a
        // null result.
        CertFreeCertificateContext(previous);
        return nullptr;
    }
    size_t at = next_index(s, previous);
    // Tested after next_index so that `previous` has been released by then.
    if (find_type != CERT_FIND_ANY && find_type != CERT_FIND_SUBJECT_NAME &&
        find_type != CERT_FIND_ISSUER_NAME) {
        SetLastError(E_INVALIDARG);
        return nullptr;
    }
    NameKey key(find_type == CERT_FIND_ANY ? nullptr
                                           : static_cast<const CERT_NAME_BLOB*>(find_para));
    if (find_type != CERT_FIND_ANY && !key.name) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return nullptr;
    }
    for (; at < s->certs.size(); ++at) {
        CertObject* c = s->certs[at];
        if (find_type == CERT_FIND_ANY) {
            return hand_out(c);
        }
        const X509_NAME* n = find_type == CERT_FIND_SUBJECT_NAME ? X509_get_subject_name(c->x509)
                                                                 : X509_get_issuer_name(c->x509);
        // Zero means equal. OpenSSL compares canonical forms, so names differing only in letter
        // case or repeated spaces still match.
        if (X509_NAME_cmp(n, key.name) == 0) {
            return hand_out(c);
        }
    }
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

PCCERT_CONTEXT CertGetSubjectCertificateFromStore(HCERTSTORE store, DWORD encoding, PCERT_INFO id) {
    (void)encoding;
    CertStoreObject* s = store_of(store);
    if (!s) {
        return nullptr;
    }
    if (!id) {
        SetLastError(E_INVALIDARG);
        return nullptr;
    }
    NameKey key(&id->Issuer);
    if (key.name) {
        for (CertObject* c : s->certs) {
            // Issuer and serial number together identify a certificate. The cheap number
            // comparison goes first; the name is compared only when it agrees.
            if (integers_equal(c->serial.data(), c->serial.size(), id->SerialNumber.pbData,
                               id->SerialNumber.cbData) &&
                X509_NAME_cmp(X509_get_issuer_name(c->x509), key.name) == 0) {
                return hand_out(c);
            }
        }
    }
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT context, DWORD property, void* data,
                                       DWORD* length) {
    CertObject* c = cert_of(context);
    if (!c || !length) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (injected_failure("CertGetCertificateContextProperty")) {
        return FALSE;
    }
    // The key-provider property is the one property answered here, and its presence tells the
    // caller that a usable key file was found when the store was loaded.
    if (property != CERT_KEY_PROV_INFO_PROP_ID || !c->has_key_file) {
        SetLastError(CRYPT_E_NOT_FOUND);
        return FALSE;
    }
    // The container name is the certificate file's path.
    std::u16string container = kv::utf8_to_utf16(c->file);
    std::u16string provider;
    for (const char* p = MS_ENHANCED_PROV_A; *p; ++p) {
        provider.push_back(char16_t(*p));
    }
    // Structure and both zero-terminated texts go in one block, two bytes per unit. An 8-unit
    // container and a 10-unit provider name need (8 + 1 + 10 + 1) * 2 = 40 bytes after the
    // structure.
    size_t need = sizeof(CRYPT_KEY_PROV_INFO) + (container.size() + 1 + provider.size() + 1) * 2;
    // The usual two-call protocol: null data asks for the size, and a buffer that is too small
    // gets the size along with ERROR_MORE_DATA.
    if (!data) {
        *length = DWORD(need);
        return TRUE;
    }
    if (*length < need) {
        *length = DWORD(need);
        SetLastError(ERROR_MORE_DATA);
        return FALSE;
    }
    auto* info = static_cast<CRYPT_KEY_PROV_INFO*>(data);
    // The texts follow the structure directly, and its pointers lead into the caller's buffer.
    // They would still point at the old place if the block were copied elsewhere.
    auto* text = reinterpret_cast<char16_t*>(info + 1);
    std::memcpy(text, container.c_str(), (container.size() + 1) * 2);
    char16_t* prov_text = text + container.size() + 1;
    std::memcpy(prov_text, provider.c_str(), (provider.size() + 1) * 2);
    info->pwszContainerName = text;
    info->pwszProvName = prov_text;
    info->dwProvType = PROV_RSA_FULL;
    info->dwFlags = 0;
    info->cProvParam = 0;
    info->rgProvParam = nullptr;
    info->dwKeySpec = AT_KEYEXCHANGE;
    *length = DWORD(need);
    return TRUE;
}

PCCRL_CONTEXT CertCreateCRLContext(DWORD encoding, const BYTE* encoded, DWORD length) {
    (void)encoding;
    if (injected_failure("CertCreateCRLContext")) {
        return nullptr;
    }
    return make_crl(encoded, length);
}

PCCRL_CONTEXT CertDuplicateCRLContext(PCCRL_CONTEXT context) {
    CrlObject* c = crl_of(context);
    if (!c) {
        return nullptr;
    }
    // As with certificates, one shared object with a raised count; each duplicate is freed
    // separately.
    add_ref(c);
    return c;
}

BOOL CertFreeCRLContext(PCCRL_CONTEXT context) {
    if (!context) {
        return TRUE;
    }
    CrlObject* c = crl_of(context);
    if (!c) {
        return FALSE;
    }
    release(c);
    return TRUE;
}

// Returns the next list of the store, limited to those naming `issuer` when one is given. A failed
// signature check does not skip a list; it shows only in *flags.
PCCRL_CONTEXT CertGetCRLFromStore(HCERTSTORE store, PCCERT_CONTEXT issuer, PCCRL_CONTEXT previous,
                                  DWORD* flags) {
    CertStoreObject* s = store_of(store);
    size_t at = 0;
    if (s && previous) {
        CrlObject* prev = crl_of(previous);
        // The position is found before `previous` is freed below. A list foreign to this store
        // means the end.
        at = s->crls.size();
        for (size_t i = 0; i < s->crls.size(); ++i) {
            if (s->crls[i] == prev) {
                at = i + 1;
                break;
            }
        }
    }
    // Freed ahead of the argument checks, so it is used up whatever the outcome.
    if (previous) {
        CertFreeCRLContext(previous);
    }
    if (!s || !flags) {
        SetLastError(E_INVALIDARG);
        return nullptr;
    }
    CertObject* by = nullptr;
    if (issuer) {
        by = cert_of(issuer);
        if (!by) {
            return nullptr;
        }
    }
    for (; at < s->crls.size(); ++at) {
        CrlObject* c = s->crls[at];
        // A nonzero result means the names differ. With no issuer given, lists of any issuer are
        // returned.
        if (by && X509_NAME_cmp(X509_CRL_get_issuer(c->crl), X509_get_subject_name(by->x509))) {
            continue;
        }
        // The bit is cleared on success and left set on failure or when no issuer key is at hand.
        // As it is cleared in the caller's variable, it has to be set again before the next call.
        if (*flags & CERT_STORE_SIGNATURE_FLAG) {
            EVP_PKEY* key = by ? X509_get0_pubkey(by->x509) : nullptr;
            if (key && X509_CRL_verify(c->crl, key) == 1) {
                *flags &= ~CERT_STORE_SIGNATURE_FLAG;
            }
        }
        add_ref(c);
        return c;
    }
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
}

} // namespace kv::win32
