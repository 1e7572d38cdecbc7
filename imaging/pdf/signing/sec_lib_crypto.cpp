/*
 * Offers hashing, encryption and enveloping through plain integer results, on top of the process's
 * crypto backend. A start call opens a backend object and files it in a table under a handle,
 * proceed calls look it up, and the end call takes it out and destroys it. Digests and ciphers
 * have separate tables, so the same number can be live in both. Enveloping keeps no state: it
 * builds the message in memory and writes it to a new file.
 */
#include "imaging/pdf/signing/sec_lib_crypto.h"

#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "base/write_all.h"
#include "platform/crypto/crypto_services.h"

namespace {

using kv::crypto::Cipher;
using kv::crypto::crypto_backend;
using kv::crypto::Digest;

// Open digests and ciphers by handle; handles grow and are not reused while
// the process runs, so a stale handle never reaches another caller's object.
template <class T> class HandleTable {
public:
    int add(std::unique_ptr<T> object) {
        std::lock_guard<std::mutex> lock(mutex_);
        // Handles run from 0 to INT32_MAX - 1. Stopping here keeps next_ from overflowing into
        // negative numbers, which callers read as failure.
        if (next_ == INT32_MAX) {
            return -1;
        }
        int h = next_++;
        objects_[h] = std::move(object);
        return h;
    }
    // The object stays in the table; only its owner thread uses it.
    T* find(int handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(handle);
        return it == objects_.end() ? nullptr : it->second.get();
    }
    // Removes the entry and passes ownership to the caller, so a second take of the same handle
    // gives null.
    std::unique_ptr<T> take(int handle) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = objects_.find(handle);
        if (it == objects_.end()) {
            return nullptr;
        }
        std::unique_ptr<T> object = std::move(it->second);
        objects_.erase(it);
        return object;
    }

private:
    std::mutex mutex_;
    std::map<int, std::unique_ptr<T>> objects_;
    int next_ = 0;
};

HandleTable<Digest>& digests() {
    // The table is allocated once and never deleted, so it remains usable while static objects are
    // being destroyed at exit.
    static auto& t = *new HandleTable<Digest>;
    return t;
}

HandleTable<Cipher>& ciphers() {
    static auto& t = *new HandleTable<Cipher>;
    return t;
}

} // namespace

int startHash(int algorithm) {
    if (algorithm != kSecLibMd5 && algorithm != kSecLibSha1) {
        return -1;
    }
    std::unique_ptr<Digest> d = crypto_backend().open_digest(
        algorithm == kSecLibMd5 ? kv::crypto::DigestKind::Md5 : kv::crypto::DigestKind::Sha1);
    return d ? digests().add(std::move(d)) : -1;
}

int proceedHash(int handle, const uint8_t* data, int32_t length) {
    Digest* d = digests().find(handle);
    // A null pointer is accepted only with length 0.
    if (!d || length < 0 || (length > 0 && !data)) {
        return -1;
    }
    return d->update(data, size_t(length)) ? 0 : -1;
}

int endHash(int handle, uint8_t* digest) {
    // The digest is taken out before the arguments are checked, so the handle is spent even when
    // the call returns -1.
    std::unique_ptr<Digest> d = digests().take(handle);
    size_t n = 0;
    if (!d || !digest || !d->finish(digest, &n)) {
        return -1;
    }
    return int(n);
}

int SecFmtStartEncryption(int algorithm, const uint8_t* key, int32_t key_length,
                          const uint8_t* iv) {
    if (!key || key_length < 1 || key_length > 16) {
        return -1;
    }
    std::unique_ptr<Cipher> c;
    // RC4 takes a key of 1 to 16 bytes and ignores iv. AES-128 needs exactly 16 bytes and an iv.
    // Any other combination leaves c null and ends as -1.
    if (algorithm == kSecLibRc4Short || algorithm == kSecLibRc4Long) {
        c = crypto_backend().open_cipher(kv::crypto::CipherKind::Rc4, key, size_t(key_length),
                                         nullptr);
    } else if (algorithm == kSecLibAes128Cbc && iv && key_length == 16) {
        c = crypto_backend().open_cipher(kv::crypto::CipherKind::Aes128Cbc, key, 16, iv);
    }
    return c ? ciphers().add(std::move(c)) : -1;
}

int SecFmtProceedEncryption(int handle, const uint8_t* data, int32_t length, uint8_t* out) {
    Cipher* c = ciphers().find(handle);
    if (!c || length < 0 || (length > 0 && (!data || !out))) {
        return -1;
    }
    size_t n = 0;
    // The result is the byte count the cipher reports, so 0 is a success and only -1 is a failure.
    return c->update(data, size_t(length), out, &n) ? int(n) : -1;
}

int SecFmtEndEncryption(int handle, uint8_t* out) {
    // As in endHash, the handle is spent whatever the outcome.
    std::unique_ptr<Cipher> c = ciphers().take(handle);
    size_t n = 0;
    if (!c || !out || !c->finish(out, &n)) {
        return -1;
    }
    return int(n);
}

int SecFmtGetPKCS7EnvelopedData_MemToFile(const SecFmtRecipients* recipients, int algorithm,
                                          const uint8_t* message, int32_t length,
                                          const char* path) {
    if (!recipients || algorithm != kSecLibEnvelopeAes128 || !message || length < 0 || !path ||
        recipients->count == 0 || !recipients->certificates) {
        return -1;
    }
    // The spans only refer to the caller's certificate bytes, which must stay in place until the
    // envelope is built. One bad entry rejects the whole list.
    std::vector<std::span<const uint8_t>> certs;
    for (uint32_t i = 0; i < recipients->count; ++i) {
        const SecFmtCertData* c = recipients->certificates[i];
        if (!c || !c->data || c->length == 0) {
            return -1;
        }
        certs.emplace_back(c->data, c->length);
    }
    std::vector<uint8_t> der;
    // The length is returned as an int, so a larger envelope is refused, and this happens before
    // any file is created.
    if (!crypto_backend().envelope(certs, std::span<const uint8_t>(message, size_t(length)), der) ||
        der.size() > size_t(INT32_MAX)) {
        return -1;
    }
    // O_EXCL makes the call fail if the path already exists, so an existing file is neither
    // overwritten nor removed by the cleanup below. Mode 0600 limits the new file to its owner.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        return -1;
    }
    bool ok = kv::WriteAll(fd, der.data(), der.size());
    // close stands first so that it runs even after a failed write; the other order would skip it
    // and leak the descriptor.
    ok = ::close(fd) == 0 && ok;
    // A partly written file is removed, so a failure does not leave a truncated envelope under
    // that path.
    if (!ok) {
        ::unlink(path);
        return -1;
    }
    return int(der.size());
}
