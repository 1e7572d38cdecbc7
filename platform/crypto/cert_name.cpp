// Names as text and back.
//
// Text form (CERT_X500_NAME_STR): relative names joined by ", ", the
// attributes of one relative name by " + ", each as KEY=value with the keys
// CN, SN, SERIALNUMBER, C, L, S, STREET, O, OU, T, G, I, E, DC and
// "OID.<dotted>" for any other attribute (CERT_OID_NAME_STR: always the
// dotted form; CERT_SIMPLE_NAME_STR: values only). A value that is empty,
// made only of blanks, has a blank at either end, or holds one of
// , + = " < > # ; or a line break is quoted, its quotes doubled. A value that
// is not text, or whose text would read back as another value (a
// NumericString, which text reads back as another type; characters its type
// cannot hold; bytes that are not text of its type; a NUL, which would end
// the text), is "#" and the hex of its encoding. CERT_NAME_STR_REVERSE_FLAG
// lists the relative names last first. CertStrToNameA reads that form back
// (keys in any case, ";" also between relative names, "" as an empty value)
// into the same name.
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "platform/crypto/cert_objects.h"
#include "platform/crypto/crypto_control.h"

namespace kv::win32 {

using namespace kv::crypto;

namespace {

struct KeyName {
    const char* key;
    const char* oid;
};

constexpr KeyName kKeys[] = {
    {"CN", "2.5.4.3"},
    {"SN", "2.5.4.4"},
    {"SERIALNUMBER", "2.5.4.5"},
    {"C", "2.5.4.6"},
    {"L", "2.5.4.7"},
    {"S", "2.5.4.8"},
    {"STREET", "2.5.4.9"},
    {"O", "2.5.4.10"},
    {"OU", "2.5.4.11"},
    {"T", "2.5.4.12"},
    {"G", "2.5.4.42"},
    {"I", "2.5.4.43"},
    {"E", "1.2.840.113549.1.9.1"},
    {"DC", "0.9.2342.19200300.100.1.25"},
};

// Other spellings read but never written.
constexpr KeyName kAliases[] = {
    {"ST", "2.5.4.8"},
    {"EMAIL", "1.2.840.113549.1.9.1"},
    {"TITLE", "2.5.4.12"},
};

std::string dotted(const ASN1_OBJECT* object) {
    char buffer[256];
    int n = OBJ_obj2txt(buffer, sizeof buffer, object, 1);
    return n > 0 && size_t(n) < sizeof buffer ? std::string(buffer, size_t(n)) : std::string();
}

const char* key_for(const std::string& oid) {
    for (const KeyName& k : kKeys) {
        if (oid == k.oid) {
            return k.key;
        }
    }
    return nullptr;
}

bool is_text_type(int type) {
    switch (type) {
    case V_ASN1_UTF8STRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_T61STRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_NUMERICSTRING:
        return true;
    default:
        return false;
    }
}

std::string hex_of_value(const ASN1_STRING* value) {
    // The value's own encoding: tag, length, content.
    ASN1_TYPE* t = ASN1_TYPE_new();
    std::string out = "#";
    if (t) {
        ASN1_STRING* copy = ASN1_STRING_dup(value);
        if (copy) {
            ASN1_TYPE_set(t, ASN1_STRING_type(value), copy);
            unsigned char* p = nullptr;
            int n = i2d_ASN1_TYPE(t, &p);
            static const char kHex[] = "0123456789ABCDEF";
            for (int i = 0; i < n; ++i) {
                out.push_back(kHex[p[i] >> 4]);
                out.push_back(kHex[p[i] & 15]);
            }
            OPENSSL_free(p);
        }
        ASN1_TYPE_free(t);
    }
    return out;
}

// --- Reading the text form ---

struct Attribute {
    std::string oid;
    bool hex = false;
    bool quoted = false;
    std::string value; // UTF-8, or the encoding's bytes for hex
};

bool oid_of_key(const std::string& key, std::string& oid) {
    const std::string upper = kv::ascii_upper(key);
    for (const KeyName& k : kKeys) {
        if (upper == k.key) {
            oid = k.oid;
            return true;
        }
    }
    for (const KeyName& k : kAliases) {
        if (upper == k.key) {
            oid = k.oid;
            return true;
        }
    }
    std::string digits = upper.rfind("OID.", 0) == 0 ? key.substr(4) : key;
    if (digits.empty() || !kv::ascii_is_digit(digits[0])) {
        return false;
    }
    int dots = 0;
    char prev = '.';
    for (char c : digits) {
        if (c == '.') {
            if (prev == '.') {
                return false;
            }
            ++dots;
        } else if (!kv::ascii_is_digit(c)) {
            return false;
        }
        prev = c;
    }
    if (prev == '.' || dots < 1) {
        return false;
    }
    ASN1_OBJECT* o = OBJ_txt2obj(digits.c_str(), 1);
    if (!o) {
        return false;
    }
    ASN1_OBJECT_free(o);
    oid = digits;
    return true;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Reads the value that starts at text[i], blanks before it skipped, up to
// the separator after it; on failure `error` is the offset of the fault.
bool parse_value(const char* text, size_t n, size_t& i, Attribute& a, size_t& error) {
    auto skip = [&] {
        while (i < n && is_blank(text[i])) {
            ++i;
        }
    };
    skip();
    const size_t value_start = i;
    if (i < n && text[i] == '"') {
        ++i;
        for (;;) {
            if (i == n) {
                error = value_start;
                return false;
            }
            if (text[i] == '"') {
                if (i + 1 < n && text[i + 1] == '"') {
                    a.value.push_back('"');
                    i += 2;
                    continue;
                }
                ++i;
                break;
            }
            a.value.push_back(text[i++]);
        }
        a.quoted = true;
        skip();
    } else if (i < n && text[i] == '#') {
        ++i;
        std::string digits;
        while (i < n && !is_blank(text[i]) && text[i] != ',' && text[i] != ';' && text[i] != '+') {
            digits.push_back(text[i++]);
        }
        if (digits.empty() || digits.size() % 2) {
            error = value_start;
            return false;
        }
        for (size_t k = 0; k < digits.size(); k += 2) {
            int hi = hex_value(digits[k]), lo = hex_value(digits[k + 1]);
            if (hi < 0 || lo < 0) {
                error = value_start;
                return false;
            }
            a.value.push_back(char(hi * 16 + lo));
        }
        a.hex = true;
        skip();
    } else {
        while (i < n && text[i] != ',' && text[i] != ';' && text[i] != '+') {
            if (text[i] == '"' || text[i] == '=') {
                error = i;
                return false;
            }
            a.value.push_back(text[i++]);
        }
        while (!a.value.empty() && is_blank(a.value.back())) {
            a.value.pop_back();
        }
    }
    return true;
}

// Parses text into relative names of attributes; on failure `error` is the
// offset of the fault.
bool parse_name(const char* text, std::vector<std::vector<Attribute>>& rdns, size_t& error) {
    size_t i = 0;
    const size_t n = std::strlen(text);
    auto skip = [&] {
        while (i < n && is_blank(text[i])) {
            ++i;
        }
    };
    skip();
    if (i == n) {
        return true;
    }
    rdns.emplace_back();
    for (;;) {
        skip();
        size_t key_start = i;
        while (i < n && text[i] != '=' && text[i] != ',' && text[i] != ';' && text[i] != '+') {
            ++i;
        }
        if (i == n || text[i] != '=') {
            error = key_start;
            return false;
        }
        std::string key(text + key_start, i - key_start);
        while (!key.empty() && is_blank(key.back())) {
            key.pop_back();
        }
        Attribute a;
        if (!oid_of_key(key, a.oid)) {
            error = key_start;
            return false;
        }
        ++i; // '='
        if (!parse_value(text, n, i, a, error)) {
            return false;
        }
        rdns.back().push_back(std::move(a));
        if (i == n) {
            return true;
        }
        char sep = text[i];
        if (sep != ',' && sep != ';' && sep != '+') {
            error = i;
            return false;
        }
        ++i;
        if (sep != '+') {
            rdns.emplace_back();
        }
        skip();
        if (i == n) {
            error = i;
            return false;
        }
    }
}

// The string type that text of the attribute becomes, as
// X509_NAME_add_entry_by_OBJ chooses it from the attribute's string table.
int text_type(int nid) {
    const ASN1_STRING_TABLE* table = nid != NID_undef ? ASN1_STRING_TABLE_get(nid) : nullptr;
    unsigned long mask = table ? table->mask : DIRSTRING_TYPE;
    if (!table || !(table->flags & STABLE_NO_MASK)) {
        mask &= ASN1_STRING_get_default_mask();
    }
    ASN1_STRING* probe = nullptr;
    int type = ASN1_mbstring_copy(&probe, reinterpret_cast<const unsigned char*>(""), 0,
                                  MBSTRING_UTF8, mask);
    ASN1_STRING_free(probe);
    return type;
}

bool add_attribute(X509_NAME* name, const Attribute& a, bool new_rdn) {
    ASN1_OBJECT* obj = OBJ_txt2obj(a.oid.c_str(), 1);
    if (!obj) {
        return false;
    }
    const int set = new_rdn ? 0 : -1;
    bool ok = false;
    if (a.hex) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(a.value.data());
        ASN1_TYPE* t = d2i_ASN1_TYPE(nullptr, &p, long(a.value.size()));
        if (t && p == reinterpret_cast<const unsigned char*>(a.value.data()) + a.value.size() &&
            t->type != V_ASN1_SEQUENCE && t->type != V_ASN1_SET && t->type != V_ASN1_BOOLEAN &&
            t->type != V_ASN1_NULL && t->type != V_ASN1_OBJECT) {
            const ASN1_STRING* s = t->value.asn1_string;
            X509_NAME_ENTRY* entry = X509_NAME_ENTRY_create_by_OBJ(
                nullptr, obj, t->type, ASN1_STRING_get0_data(s), ASN1_STRING_length(s));
            if (entry) {
                // A bit string's unused bits ride in its flags; without them
                // the encoder counts the trailing zero bits as unused and
                // drops trailing zero bytes. The name takes a copy of the
                // entry through its encoding, so they are set before.
                ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
                value->flags = (value->flags & ASN1_STRING_FLAG_EMBED) |
                               (s->flags & ~long(ASN1_STRING_FLAG_EMBED));
                ok = X509_NAME_add_entry(name, entry, -1, set) == 1;
                X509_NAME_ENTRY_free(entry);
            }
        }
        ASN1_TYPE_free(t);
    } else if (a.quoted && a.value.empty()) {
        // "" is the empty value, even of an attribute whose text must have a
        // least length: certificates carry such values.
        const int type = text_type(OBJ_obj2nid(obj));
        ok = type > 0 &&
             X509_NAME_add_entry_by_OBJ(name, obj, type, reinterpret_cast<const unsigned char*>(""),
                                        0, -1, set) == 1;
    } else {
        ok = X509_NAME_add_entry_by_OBJ(name, obj, MBSTRING_UTF8,
                                        reinterpret_cast<const unsigned char*>(a.value.data()),
                                        int(a.value.size()), -1, set) == 1;
    }
    ASN1_OBJECT_free(obj);
    return ok;
}

// --- Printing ---

// The value's text in UTF-8; false when it is not text.
bool utf8_of(const ASN1_STRING* value, std::string& text) {
    if (!is_text_type(ASN1_STRING_type(value))) {
        return false;
    }
    unsigned char* utf8 = nullptr;
    int n = ASN1_STRING_to_UTF8(&utf8, value);
    if (n < 0) {
        return false;
    }
    text.assign(reinterpret_cast<char*>(utf8), size_t(n));
    OPENSSL_free(utf8);
    return true;
}

std::string quoted_if_needed(const std::string& text) {
    bool blanks_only = true;
    for (char c : text) {
        blanks_only = blanks_only && is_blank(c);
    }
    // A value of blanks alone would read back as none.
    bool needs = blanks_only || text.front() == ' ' || text.back() == ' ' ||
                 text.find_first_of(",+=\"<>#;\r\n") != std::string::npos;
    if (!needs) {
        return text;
    }
    std::string q = "\"";
    for (char c : text) {
        q.push_back(c);
        if (c == '"') {
            q.push_back('"');
        }
    }
    q.push_back('"');
    return q;
}

// Whether CertStrToNameA reads the printed value back as the entry's value.
bool reads_back(const X509_NAME_ENTRY* entry, const std::string& printed) {
    Attribute a;
    a.oid = dotted(X509_NAME_ENTRY_get_object(entry));
    size_t i = 0, error = 0;
    if (a.oid.empty() || !parse_value(printed.c_str(), printed.size(), i, a, error) ||
        i != printed.size()) {
        return false;
    }
    X509_NAME* original = X509_NAME_new();
    X509_NAME* back = X509_NAME_new();
    bool same = original && back && X509_NAME_add_entry(original, entry, -1, 0) == 1 &&
                add_attribute(back, a, true) && X509_NAME_cmp(original, back) == 0;
    X509_NAME_free(original);
    X509_NAME_free(back);
    return same;
}

// The value as a name text holds it: its text where that reads back as the
// same value, else its encoding in hex.
std::string value_text(const X509_NAME_ENTRY* entry) {
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(entry);
    std::string text;
    // A NUL would end the printed text there.
    if (!utf8_of(value, text) || text.find('\0') != std::string::npos) {
        return hex_of_value(value);
    }
    text = quoted_if_needed(text);
    return reads_back(entry, text) ? text : hex_of_value(value);
}

// The value as a person reads it: its text, else its encoding in hex.
std::string display_text(const ASN1_STRING* value) {
    std::string text;
    return utf8_of(value, text) ? text : hex_of_value(value);
}

X509_NAME* decode_name(const CERT_NAME_BLOB* blob) {
    if (!blob || !blob->pbData) {
        return nullptr;
    }
    const unsigned char* p = blob->pbData;
    X509_NAME* n = d2i_X509_NAME(nullptr, &p, long(blob->cbData));
    if (n && p != blob->pbData + blob->cbData) {
        X509_NAME_free(n);
        return nullptr;
    }
    return n;
}

std::string name_text(const X509_NAME* name, DWORD type) {
    const DWORD form = type & 0xFFFF;
    const bool reverse = (type & CERT_NAME_STR_REVERSE_FLAG) != 0;
    // Group the attributes into their relative names.
    std::vector<std::vector<std::string>> rdns;
    int last_set = -1;
    for (int i = 0; i < X509_NAME_entry_count(name); ++i) {
        const X509_NAME_ENTRY* e = X509_NAME_get_entry(name, i);
        int set = X509_NAME_ENTRY_set(e);
        if (rdns.empty() || set != last_set) {
            rdns.emplace_back();
            last_set = set;
        }
        std::string oid = dotted(X509_NAME_ENTRY_get_object(e));
        std::string part;
        if (form == CERT_X500_NAME_STR) {
            const char* key = key_for(oid);
            part = key ? std::string(key) + "=" : "OID." + oid + "=";
        } else if (form == CERT_OID_NAME_STR) {
            part = oid + "=";
        }
        part += form == CERT_SIMPLE_NAME_STR ? display_text(X509_NAME_ENTRY_get_data(e))
                                             : value_text(e);
        rdns.back().push_back(std::move(part));
    }
    std::string out;
    for (size_t k = 0; k < rdns.size(); ++k) {
        const auto& rdn = rdns[reverse ? rdns.size() - 1 - k : k];
        if (k) {
            out += ", ";
        }
        for (size_t j = 0; j < rdn.size(); ++j) {
            if (j) {
                out += " + ";
            }
            out += rdn[j];
        }
    }
    return out;
}

DWORD copy_text(const std::string& text, LPSTR out, DWORD size) {
    DWORD need = DWORD(text.size() + 1);
    if (!out || size == 0) {
        return need;
    }
    DWORD n = std::min<DWORD>(size - 1, DWORD(text.size()));
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return n + 1;
}

X509_NAME* subject_or_issuer(PCCERT_CONTEXT context, bool issuer) {
    CertObject* c = cert_of(context);
    if (!c) {
        return nullptr;
    }
    return issuer ? X509_get_issuer_name(c->x509) : X509_get_subject_name(c->x509);
}

} // namespace

DWORD CertNameToStrA(DWORD encoding, const CERT_NAME_BLOB* name, DWORD type, LPSTR text,
                     DWORD size) {
    (void)encoding;
    if (injected_failure("CertNameToStrA")) {
        return copy_text("", text, size);
    }
    X509_NAME* n = decode_name(name);
    if (!n) {
        SetLastError(CRYPT_E_ASN1_CORRUPT);
        return copy_text("", text, size);
    }
    std::string s = name_text(n, type);
    X509_NAME_free(n);
    return copy_text(s, text, size);
}

BOOL CertStrToNameA(DWORD encoding, LPCSTR text, DWORD type, void* reserved, BYTE* encoded,
                    DWORD* length, LPCSTR* error_at) {
    (void)encoding;
    (void)reserved;
    if (error_at) {
        *error_at = nullptr;
    }
    if (!text || !length) {
        SetLastError(E_INVALIDARG);
        return FALSE;
    }
    if (injected_failure("CertStrToNameA")) {
        return FALSE;
    }
    std::vector<std::vector<Attribute>> rdns;
    size_t error = 0;
    if (!parse_name(text, rdns, error)) {
        if (error_at) {
            *error_at = text + error;
        }
        SetLastError(CRYPT_E_INVALID_X500_STRING);
        return FALSE;
    }
    const bool reverse = (type & CERT_NAME_STR_REVERSE_FLAG) != 0;
    X509_NAME* name = X509_NAME_new();
    bool ok = name != nullptr;
    for (size_t k = 0; ok && k < rdns.size(); ++k) {
        const auto& rdn = rdns[reverse ? rdns.size() - 1 - k : k];
        for (size_t j = 0; ok && j < rdn.size(); ++j) {
            ok = add_attribute(name, rdn[j], j == 0);
        }
    }
    unsigned char* der = nullptr;
    int n = ok ? i2d_X509_NAME(name, &der) : -1;
    X509_NAME_free(name);
    if (n <= 0) {
        OPENSSL_free(der);
        if (error_at) {
            *error_at = text;
        }
        SetLastError(CRYPT_E_INVALID_X500_STRING);
        return FALSE;
    }
    BOOL result = TRUE;
    if (encoded) {
        if (*length < DWORD(n)) {
            SetLastError(ERROR_MORE_DATA);
            result = FALSE;
        } else {
            std::memcpy(encoded, der, size_t(n));
        }
    }
    *length = DWORD(n);
    OPENSSL_free(der);
    return result;
}

DWORD CertGetNameStringA(PCCERT_CONTEXT context, DWORD type, DWORD flags, void* type_para,
                         LPSTR text, DWORD size) {
    (void)type_para;
    if (injected_failure("CertGetNameStringA")) {
        return copy_text("", text, size);
    }
    X509_NAME* name = subject_or_issuer(context, (flags & CERT_NAME_ISSUER_FLAG) != 0);
    if (!name || type != CERT_NAME_SIMPLE_DISPLAY_TYPE) {
        return copy_text("", text, size);
    }
    for (int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                    NID_pkcs9_emailAddress}) {
        int at = X509_NAME_get_index_by_NID(name, nid, -1);
        if (at >= 0) {
            const ASN1_STRING* v = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at));
            return copy_text(display_text(v), text, size);
        }
    }
    return copy_text("", text, size);
}

BOOL CertCompareCertificateName(DWORD encoding, const CERT_NAME_BLOB* a, const CERT_NAME_BLOB* b) {
    (void)encoding;
    if (!a || !b) {
        return FALSE;
    }
    return names_equal(a->pbData, a->cbData, b->pbData, b->cbData) ? TRUE : FALSE;
}

BOOL CertCompareIntegerBlob(const CRYPT_INTEGER_BLOB* a, const CRYPT_INTEGER_BLOB* b) {
    if (!a || !b) {
        return FALSE;
    }
    return integers_equal(a->pbData, a->cbData, b->pbData, b->cbData) ? TRUE : FALSE;
}

BOOL CertCompareCertificate(DWORD encoding, PCERT_INFO a, PCERT_INFO b) {
    if (!a || !b) {
        return FALSE;
    }
    return CertCompareIntegerBlob(&a->SerialNumber, &b->SerialNumber) &&
                   CertCompareCertificateName(encoding, &a->Issuer, &b->Issuer)
               ? TRUE
               : FALSE;
}

} // namespace kv::win32
