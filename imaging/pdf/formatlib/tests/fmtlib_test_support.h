// Fixtures of the format library's tests: coded pages made by outside coders
// (cjpeg, ImageMagick's fax coders), IMS streams built word by word, and a
// driver that runs a whole document through the interface the way its
// caller does.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/pdf/formatlib/fmtlib_pdf.h"
#include "tests/support/test_pki.h"

namespace fmtlib_test {

// A JPEG file by cjpeg from a generated page (1 or 3 components).
std::vector<uint8_t> cjpeg_bytes(const std::string& dir, int width, int height, int components,
                                 int quality = 75, uint32_t seed = 1);

// A JPEG file by cjpeg from the given pixels.
std::vector<uint8_t> cjpeg_pixels(const std::string& dir, const std::string& name, int width,
                                  int height, int components, const std::vector<uint8_t>& pixels,
                                  int quality = 75);

// A bilevel pattern (P4 rows, 1 = black) and its MH (T.4 one-dimensional,
// EOLs) or MMR (T.6) coding by ImageMagick's libtiff coders.
struct Fax {
    std::vector<uint8_t> rows; // P4 rows
    std::vector<uint8_t> coded;
};
Fax fax_bytes(const std::string& dir, int width, int height, bool mmr);

// An IMS stream: the header, records with their data and padding, the end.
class ImsBuilder {
public:
    ImsBuilder(int width, int height, int res = 300);
    struct Object {
        int32_t type = 1;
        int32_t x = 0, y = 0, x_extent = 0, y_extent = 0;
        int32_t w = 0, h = 0;
        int32_t row_bytes = 0;
        int32_t compression = 32;
        int32_t color_space = 33;
        int32_t white[3] = {255, 255, 255};
        int32_t sep[3] = {0, 0, 0};
        std::vector<uint8_t> data;
        int32_t num_bytes = -1; // -1: the data's size
    };
    ImsBuilder& add(const Object& object);
    // The page end with the object count plus one (or `count`).
    std::vector<uint8_t> finish(int32_t count = -1) const;
    std::vector<uint8_t>& bytes() { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
    int objects_ = 0;
};
void put_word(std::vector<uint8_t>& out, uint32_t word);

// One page of a document: its record and its coded data, handed in chunks.
struct Page {
    FMTLIBPdfPageInfo info{};
    std::vector<uint8_t> data;
    size_t chunk = 30900;
};
Page jpeg_page(const std::vector<uint8_t>& jpeg, int width, int height, int components,
               int res = 300, bool declared = false);
Page fax_page(const Fax& fax, int width, int height, bool mmr, int res = 200);
// An A4 page (210 x 297 mm) of a grey JPEG of 248 x 351 pixels at 30 dpi.
Page a4_page(const std::vector<uint8_t>& jpeg);
Page ims_page(const std::vector<uint8_t>& ims, size_t chunk = 30900);

// The file parameters with their records kept alive.
struct FileParams {
    std::string creator = "Kelo Vekar Test";
    FMTLIBPdfTime time{};
    FMTLIBPdfSecParam sec{};
    FMTLIBPdfSigParam sig{};
    FMTLIBPdfCertificate cert{};
    FMTLIBPdfIssuerAndSerial names{};
    std::string issuer, serial;
    FMTLIBPdfAppea appea{};
    FMTLIBPdfAppeaImage appea_image{};
    std::string appea_file;
    uint8_t parray[32] = {};
    std::string user, owner;
    std::vector<FMTLIBPdfCertData> recipient_certs;
    std::vector<std::vector<uint8_t>> recipient_ders;
    std::vector<FMTLIBPdfRecipient> recipients;
    FMTLIBPdfFileParam file{};

    FileParams();
    // Points the records at each other; call after any change.
    const FMTLIBPdfFileParam* get();
    void password(int encrypt_type, const std::string& user, const std::string& owner);
    void public_key(int encrypt_type, const std::vector<std::vector<uint8_t>>& certificates);
    // A signature with the certificate named by issuer and serial text.
    void signature(const std::string& issuer, const std::string& serial, int32_t page = 1);
};

// The issuer and serial number texts that name a certificate (DER) to the
// signer.
struct CertificateNames {
    std::string issuer, serial;
};
CertificateNames certificate_names(const std::vector<uint8_t>& der);

// Tests whose documents are signed by the test PKI's leaf_good: its chain is
// trusted and its key is in the stores, and issuer_ and serial_ name it.
class SignerTest : public ::testing::Test {
protected:
    void SetUp() override;

    const kv::test::TestPki& pki_ = kv::test::TestPki::shared();
    kv::test::PkiStores stores_{pki_};
    std::string issuer_, serial_;
};

struct Result {
    uint32_t code = 0;       // the first result that was not progress, or 0
    std::string failed_call; // the interface function that gave it
    std::vector<uint8_t> pdf;
    std::vector<int32_t> page_sizes;
};

// TaskInit, TaskInit2 (work folder, "" for none), FileInit, the pages and
// the file end, as the caller drives them; the task is ended or cancelled.
Result make_pdf(const std::vector<Page>& pages, FileParams& params, const std::string& work_dir,
                uint16_t max_pages = 100, int task_no = 12);

std::string text_of(const std::vector<uint8_t>& bytes);
std::string write_file(const std::string& dir, const std::string& name,
                       const std::vector<uint8_t>& bytes);

} // namespace fmtlib_test
