// Encrypted files of the format library opened by qpdf, poppler and
// OpenSSL: the password handler of revisions 2 to 4 and the public-key
// handler, whose key Python derives from the envelope that openssl opens.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>

#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"
#include "tests/support/files.h"
#include "tests/support/pdf_checks.h"
#include "tests/support/require_tools.h"
#include "tests/support/run_tool.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_pki.h"

using namespace fmtlib_test;
using kv::test::run_tool;

namespace {

// Makes encrypted files with make_pdf and has independent programs open them. The password tests
// check the right and a wrong password, the permission bits and the settings that
// FmtLibPdfFileInit must refuse. The public-key test follows the whole chain: it takes the
// envelope out of the PDF text, opens it with each recipient's key, derives the file key from the
// seed inside and decrypts the image stream. Where a real JPEG goes in, the proof is that the same
// bytes come back out.
class Encryption : public ::testing::Test {
protected:
    kv::test::TempDir dir_{"kvfmtenc"};
    kv::test::TempDir work_{"kvfmtwork"};
};

// Every JPEG that pdfimages -all extracts from the file.
std::vector<std::vector<uint8_t>> jpegs_of(const std::string& path, const std::string& dir) {
    // The exit status is not looked at here; the caller checks how many JPEGs came back.
    run_tool({"pdfimages", "-all", path, dir + "/img"});
    std::vector<std::vector<uint8_t>> out;
    // Ends at the first number without a JPEG of that name. An image that pdfimages writes in
    // another format would therefore end the list early, so this suits files that hold JPEGs
    // alone.
    for (int i = 0;; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "/img-%03d.jpg", i);
        std::vector<uint8_t> b;
        try {
            // A file that is not there may show as an exception or as no bytes; either one ends
            // the loop.
            b = kv::test::read_bytes(dir + name);
        } catch (...) {
            break;
        }
        if (b.empty()) {
            break;
        }
        out.push_back(b);
        // The next case extracts into the same folder under the same names, so a file left here
        // could pass for one of its images.
        std::remove((dir + name).c_str());
    }
    return out;
}

TEST_F(Encryption, PasswordFilesOpenWithTheirPasswordOnly) {
    REQUIRE_TOOLS("qpdf", "pdfinfo", "pdfimages", "cjpeg", "pdfsig");
    const auto a = cjpeg_bytes(dir_.path(), 320, 240, 3, 75, 7);
    const auto b = cjpeg_bytes(dir_.path(), 200, 100, 1, 75, 8);
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    kv::test::PkiStores stores(pki);
    stores.add_trust();
    // The signed case names its certificate by issuer and serial alone, so the key is put into the
    // stores before the first make_pdf.
    stores.add_with_key("leaf_good");
    const CertificateNames cert = certificate_names(pki.der("leaf_good"));
    struct Case {
        const char* name;
        int encrypt_type;
        bool sign;
        const char* version;
        const char* R;
        const char* method;
    };
    // The type alone does not settle the revision: type 2 gives revision 3 and PDF 1.4 unsigned,
    // but revision 4 and PDF 1.5 once the file is signed, still with RC4.
    const Case cases[] = {
        {"RC4 40-bit", 1, false, "%PDF-1.3\n", "R = 2", "RC4"},
        {"RC4 128-bit", 2, false, "%PDF-1.4\n", "R = 3", "RC4"},
        {"AES-128", 3, false, "%PDF-1.6\n", "R = 4", "AESv2"},
        {"RC4 128-bit signed", 2, true, "%PDF-1.5\n", "R = 4", "RC4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FileParams params;
        params.password(c.encrypt_type, "open sesame", "the owner");
        if (c.sign) {
            params.signature(cert.issuer, cert.serial);
            params.time.clock = 1773450907;
        }
        // Two pages put two image streams into different objects. These handlers mix the object
        // number into the key of each stream, so a wrong number would spoil at least one image.
        Result r = make_pdf({jpeg_page(a, 320, 240, 3, 100), jpeg_page(b, 200, 100, 1, 100, true)},
                            params, work_.path());
        ASSERT_EQ(r.code, 0u) << r.failed_call;
        const std::string pdf = text_of(r.pdf);
        EXPECT_EQ(pdf.rfind(c.version, 0), 0u);
        // The password handler hashes the first file identifier into the key, so a reader cannot
        // open the file without it.
        EXPECT_NE(pdf.find("/ID [<"), std::string::npos);
        const std::string path = write_file(dir_.path(), "enc.pdf", r.pdf);
        kv::test::ToolResult check = run_tool({"qpdf", "--password=open sesame", "--check", path});
        EXPECT_TRUE(check.ok()) << check.out << check.err;
        EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos);
        kv::test::ToolResult show =
            run_tool({"qpdf", "--password=open sesame", "--show-encryption", path});
        EXPECT_NE(show.out.find(c.R), std::string::npos) << show.out;
        // As 32 bits, -4 is FFFFFFFC: all bits set but the lowest two, which are reserved as 0.
        // Every permission is granted.
        EXPECT_NE(show.out.find("P = -4"), std::string::npos) << show.out;
        // Only revision 4 has crypt filters that name a method, so for revisions 2 and 3 the
        // method column is not compared.
        if (std::string(c.R) == "R = 4") {
            EXPECT_NE(show.out.find(c.method), std::string::npos) << show.out;
        }
        EXPECT_TRUE(run_tool({"pdfinfo", "-upw", "open sesame", path}).ok());
        // The counterpart to the checks above: a file that was not encrypted at all would pass
        // those, but it would open with this password too.
        kv::test::ToolResult wrong = run_tool({"qpdf", "--password=guess", "--check", path});
        EXPECT_FALSE(wrong.ok());
        EXPECT_NE((wrong.out + wrong.err).find("invalid password"), std::string::npos);
        EXPECT_FALSE(run_tool({"pdfinfo", "-upw", "guess", path}).ok());
        // Decrypted, the file gives back every JPEG byte for byte.
        const std::string plain = dir_.file("plain.pdf");
        // pdfimages then reads the copy without a password, so the comparison rests on qpdf's
        // decryption.
        kv::test::ToolResult dec =
            run_tool({"qpdf", "--password=open sesame", "--decrypt", path, plain});
        ASSERT_TRUE(dec.ok()) << dec.err;
        std::vector<std::vector<uint8_t>> images = jpegs_of(plain, dir_.path());
        // Stops the test on a mismatch, as the next lines index both images.
        ASSERT_EQ(images.size(), 2u);
        EXPECT_TRUE(images[0] == a);
        EXPECT_TRUE(images[1] == b);
        if (c.sign) {
            // With -nocert the certificate chain is left out, and the verdict rests on the
            // signature over the encrypted file's bytes.
            kv::test::ToolResult sig = run_tool({"pdfsig", "-nocert", "-upw", "open sesame", path});
            EXPECT_NE(sig.out.find("Signature is Valid."), std::string::npos) << sig.out << sig.err;
        }
    }
}

TEST_F(Encryption, PermissionsAndPasswordRules) {
    REQUIRE_TOOLS("qpdf", "cjpeg");
    // Not a real JPEG. The checks here read the encryption settings, the length and the messages,
    // and the image is never decoded.
    const std::vector<uint8_t> jpeg(1000, 0x42);
    // Printing only, at revision 3.
    FileParams printing;
    printing.password(2, "u", "o");
    // Cleared first, so that the one entry set afterwards is the only permission granted.
    std::fill(std::begin(printing.parray), std::end(printing.parray), 0);
    printing.parray[2] = 1;
    Result r = make_pdf({jpeg_page(jpeg, 10, 10, 3, 72, true)}, printing, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    std::string path = write_file(dir_.path(), "print.pdf", r.pdf);
    kv::test::ToolResult show = run_tool({"qpdf", "--password=u", "--show-encryption", path});
    // -3900 is FFFFF0C4. The 4 is the printing bit, C0 and the ones from bit 13 upward are
    // reserved as 1, and bits 9 to 12 are 0. Bit 12 would allow printing at full quality and bit
    // 11 assembly, hence the two lines looked for next.
    EXPECT_NE(show.out.find("P = -3900"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("print low resolution: allowed"), std::string::npos) << show.out;
    EXPECT_NE(show.out.find("modify document assembly: not allowed"), std::string::npos);

    // 1000 declared bytes under AES: 1024 in the file.
    FileParams aes;
    aes.password(3, "u", "");
    r = make_pdf({jpeg_page(jpeg, 10, 10, 3, 72, true)}, aes, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    // AES in CBC mode puts a 16-byte initialisation vector in front and pads to a full block: 1000
    // grows to 1008, and 16 more make 1024.
    EXPECT_NE(text_of(r.pdf).find("/Length 1024\n"), std::string::npos);

    // 33 characters, the last a control character: only 32 count.
    const std::string thirty_two = "abcdefghijklmnopqrstuvwxyz012345";
    FileParams long_pw;
    // The control character is number 33 and is cut off, so the password is accepted, whereas the
    // tab inside "a\tb" in the table below is refused.
    long_pw.password(2, thirty_two + "\x01", "");
    r = make_pdf({jpeg_page(cjpeg_bytes(dir_.path(), 16, 16, 3), 16, 16, 3, 72)}, long_pw,
                 work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    path = write_file(dir_.path(), "long.pdf", r.pdf);
    // Opening with the first 32 characters alone shows that the last one had no part in the key.
    kv::test::ToolResult opened = run_tool({"qpdf", "--password=" + thirty_two, "--check", path});
    EXPECT_TRUE(opened.ok()) << opened.out << opened.err;

    struct Refusal {
        const char* name;
        // 1 selects passwords and 2 the public-key handler; 3 stands in the table as a value to be
        // refused.
        int security;
        int encrypt;
        std::string user, owner;
        uint32_t code;
        const char* line;
    };
    const Refusal refusals[] = {
        {"no password", 1, 3, "", "", FMTLIB_PDF_ERR_PARAMETER,
         "user password & owner password are not set\n"},
        {"the same twice", 1, 3, "same", "same", FMTLIB_PDF_ERR_PARAMETER,
         "user password and owner password are the same\n"},
        {"control character early", 1, 3, "a\tb", "", FMTLIB_PDF_ERR_PARAMETER,
         "invalid passwd_user string\n"},
        {"owner beyond ASCII", 1, 3, "", "\xC3\xA9", FMTLIB_PDF_ERR_PARAMETER,
         "invalid passwd_owner string\n"},
        {"encrypt type 4", 1, 4, "u", "", FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfMakerSetParam() unknown encrypt type(4).\n"},
        {"RC4-40 signed", 1, 1, "u", "", FMTLIB_PDF_ERR_PARAMETER, "unknown encrypt type=1\n"},
        {"security type 3", 3, 3, "u", "", FMTLIB_PDF_ERR_PARAMETER, "unknown security type=3\n"},
        {"no recipients", 2, 3, "", "", FMTLIB_PDF_ERR_PARAMETER, "invalid pki info\n"},
        {"public key RC4-40", 2, 1, "", "", FMTLIB_PDF_ERR_PARAMETER,
         "FmtLibPdfMakerSetParam() unknown encrypt type(1).\n"},
    };
    for (const Refusal& c : refusals) {
        FileParams p;
        p.sec.security_type = c.security;
        p.sec.encrypt_type = c.encrypt;
        p.user = c.user;
        p.owner = c.owner;
        // The table has no column for signing, so the case is known by its name; renaming it there
        // means renaming it here. The issuer and serial need no real certificate, since the
        // encrypt type is refused first.
        if (std::string(c.name) == "RC4-40 signed") {
            p.signature("CN=x", "01");
        }
        // Only one capture can run at a time, so each round ends its own before it checks
        // anything.
        testing::internal::CaptureStderr();
        Result f = make_pdf({jpeg_page(jpeg, 10, 10, 3, 72, true)}, p, work_.path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(f.code, c.code) << c.name << std::hex << " " << f.code;
        // Wrong settings must be stopped at this first call, before any page is begun.
        EXPECT_EQ(f.failed_call, "FmtLibPdfFileInit") << c.name;
        EXPECT_NE(err.find(std::string("<$FMTL_PDF$>") + c.line), std::string::npos)
            << c.name << ": " << err;
    }
}

// The unescaped bytes of the literal string that begins at `at` ("(").
std::vector<uint8_t> literal_string(const std::string& pdf, size_t at) {
    std::vector<uint8_t> out;
    for (size_t i = at + 1; i < pdf.size(); ++i) {
        char c = pdf[i];
        // An unescaped closing bracket ends the string. Nested brackets are not counted, so this
        // relies on the writer escaping each bracket among the bytes.
        if (c == ')') {
            break;
        }
        if (c == '\\') {
            // Stepping past the backslash here keeps an escaped bracket from ending the string: a,
            // \, ), b gives the three bytes a ) b. Letters without a meaning of their own stand
            // for themselves, as do both brackets and the backslash.
            char e = pdf[++i];
            c = e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e == 'f' ? '\f' : e;
        }
        out.push_back(uint8_t(c));
    }
    return out;
}

TEST_F(Encryption, PublicKeyFilesOpenWithARecipientsKey) {
    REQUIRE_TOOLS("openssl", "cjpeg");
    const kv::test::TestPki& pki = kv::test::TestPki::shared();
    const auto jpeg = cjpeg_bytes(dir_.path(), 160, 120, 3, 75, 9);
    FileParams params;
    params.public_key(3, {pki.der("leaf_good"), pki.der("leaf_rsa3072")});
    Result r = make_pdf({jpeg_page(jpeg, 160, 120, 3, 100, true)}, params, work_.path());
    ASSERT_EQ(r.code, 0u) << r.failed_call;
    const std::string pdf = text_of(r.pdf);
    EXPECT_EQ(pdf.rfind("%PDF-1.6\n", 0), 0u);
    // The last two pieces are the text on either side of the envelope, whose binary content
    // differs from run to run and is taken out separately below.
    for (const char* line :
         {"/Filter /Adobe.PubSec\n", "/SubFilter /adbe.pkcs7.s5\n", "/V 4\n", "/Length 128\n",
          "/CF<</DefaultCryptFilter<</CFM /AESV2\n/Recipients [\n(",
          ")\n]\n>>\n>>\n/StrF /DefaultCryptFilter\n/StmF /DefaultCryptFilter\n"}) {
        EXPECT_NE(pdf.find(line), std::string::npos) << line;
    }
    // The search text includes the opening bracket but the added length does not, so the position
    // passed on is that of the bracket itself, as literal_string expects.
    const std::vector<uint8_t> envelope =
        literal_string(pdf, pdf.find("/Recipients [\n(") + std::strlen("/Recipients [\n"));
    const std::string env_path = write_file(dir_.path(), "envelope.der", envelope);
    // Each recipient's key opens the envelope: a 20-byte seed and FF FF FF FF.
    std::vector<uint8_t> seed;
    for (const char* who : {"leaf_good", "leaf_rsa3072"}) {
        // One envelope serves both recipients; -recip and -inkey choose whose copy of the content
        // key is unwrapped. Each round overwrites message.bin, and the Python step later reads the
        // one left by the last round.
        kv::test::ToolResult open = run_tool(
            {"openssl", "cms", "-decrypt", "-binary", "-inform", "DER", "-in", env_path, "-recip",
             pki.pem(who), "-inkey", pki.key(who), "-out", dir_.file("message.bin")});
        ASSERT_TRUE(open.ok()) << who << open.err;
        std::vector<uint8_t> message = kv::test::read_bytes(dir_.file("message.bin"));
        ASSERT_EQ(message.size(), 24u) << who;
        EXPECT_EQ(std::vector<uint8_t>(message.begin() + 20, message.end()),
                  (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF}));
        // In the second round this compares all 24 bytes, so both recipients must reach the same
        // seed and the same permissions.
        if (!seed.empty()) {
            EXPECT_EQ(seed, message);
        }
        seed = message;
    }
    // The file key is SHA-1 of the seed and the envelope, 16 bytes; with it
    // the image stream (object 7) decrypts to the input JPEG.
    const std::string pdf_path = write_file(dir_.path(), "pubsec.pdf", r.pdf);
    // The script repeats the derivation independently. The hash needs the envelope's unescaped
    // bytes after the seed. The stream key is MD5 over the file key, the object number low byte
    // first (7, 0, 0), the generation (0, 0) and "sAlT". The stream's first 16 bytes are the
    // initialisation vector, and the last decrypted byte tells how many bytes of padding to drop.
    kv::test::ToolResult py = run_tool(
        {"/usr/bin/python3", "-c",
         "import hashlib, re, sys\n"
         "from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes\n"
         "pdf = open(sys.argv[1], 'rb').read()\n"
         "seed = open(sys.argv[2], 'rb').read()[:20]\n"
         "env = open(sys.argv[3], 'rb').read()\n"
         "key = hashlib.sha1(seed + env).digest()[:16]\n"
         "m = re.search(rb'\\n7 0 obj\\n<<\\n.*?/Length (\\d+)\\n>>\\nstream\\n', pdf, re.S)\n"
         "data = pdf[m.end():m.end() + int(m.group(1))]\n"
         "k = hashlib.md5(key + bytes([7, 0, 0, 0, 0]) + b'sAlT').digest()[:16]\n"
         "d = Cipher(algorithms.AES(k), modes.CBC(data[:16])).decryptor()\n"
         "plain = d.update(data[16:]) + d.finalize()\n"
         "plain = plain[:-plain[-1]]\n"
         "sys.stdout.buffer.write(plain)\n",
         pdf_path, dir_.file("message.bin"), env_path});
    ASSERT_TRUE(py.ok()) << py.err;
    // The output string may hold zero bytes, so it is compared through its iterators at full
    // length and not as C text.
    EXPECT_TRUE(std::vector<uint8_t>(py.out.begin(), py.out.end()) == jpeg);
}

} // namespace
