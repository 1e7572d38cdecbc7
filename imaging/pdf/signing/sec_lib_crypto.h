// The security library's digest, cipher and enveloped-data entries that PDF
// encryption uses, over the encryption services of platform/crypto. Each
// returns a handle or count >= 0, or -1 on any failure; handles are small
// numbers, each open digest or cipher owned by its handle until its end.
#pragma once

#include <cstdint>

// Algorithm codes.
inline constexpr int kSecLibSha1 = 33;
inline constexpr int kSecLibMd5 = 35;
inline constexpr int kSecLibAes128Cbc = 18;
inline constexpr int kSecLibRc4Short = 19; // RC4 with the key length given (40-bit keys)
inline constexpr int kSecLibRc4Long = 20;  // RC4 with the key length given (128-bit keys)
// The content cipher of enveloped data: AES-128 in CBC mode.
inline constexpr int kSecLibEnvelopeAes128 = 21;

int startHash(int algorithm);
int proceedHash(int handle, const uint8_t* data, int32_t length);
// Writes the digest (16 bytes for MD5, 20 for SHA-1) and closes the handle;
// returns the digest's length.
int endHash(int handle, uint8_t* digest);

// RC4 takes key_length bytes of key (1 to 16); AES-128 a 16-byte key and the
// 16-byte vector iv, and pads the last block.
int SecFmtStartEncryption(int algorithm, const uint8_t* key, int32_t key_length, const uint8_t* iv);
// `out` must hold length + 15 bytes; returns the bytes produced.
int SecFmtProceedEncryption(int handle, const uint8_t* data, int32_t length, uint8_t* out);
// Writes the final block (at most 16 bytes), closes the handle and returns
// the bytes produced.
int SecFmtEndEncryption(int handle, uint8_t* out);

struct SecFmtCertData {
    const uint8_t* data; // DER
    uint32_t length;
};

struct SecFmtRecipients {
    uint32_t count;
    const SecFmtCertData* const* certificates;
    int32_t tib;
};

// A PKCS#7 enveloped-data object (DER) holding `message` for every recipient
// at once, written to a new file at `path` (mode 0600; an existing file or
// link there is refused). Returns the bytes written.
int SecFmtGetPKCS7EnvelopedData_MemToFile(const SecFmtRecipients* recipients, int algorithm,
                                          const uint8_t* message, int32_t length, const char* path);
