/*
 * Makes page data and parameters for the format library's tests and drives its C interface from
 * task start to finished PDF. JPEG and fax data come from command line tools by way of files in a
 * folder the caller names, IMS data is assembled word by word, and the page functions pair such
 * bytes with their description. FileParams owns the strings and structures behind the pointers the
 * library receives, so it must outlive the task. make_pdf feeds the pages in and gathers the
 * output; a failing tool throws, whereas a failing library call is reported in the Result.
 */
#include "imaging/pdf/formatlib/tests/fmtlib_test_support.h"

#include <stdexcept>

#include "imaging/pdf/signing/pki_certificate.h"
#include "tests/support/files.h"
#include "tests/support/page_generator.h"
#include "tests/support/pnm.h"
#include "tests/support/run_tool.h"

namespace fmtlib_test {

namespace {

// Reads n bytes as a number in the file's byte order, with n at most 4. The bytes 01 02 give
// 0x0201 when little is set and 0x0102 when it is not. Reading past the end throws, so a cut-off
// file cannot yield a made-up value.
uint32_t get(const std::vector<uint8_t>& b, size_t at, int n, bool little) {
    if (at + size_t(n) > b.size()) {
        throw std::runtime_error("short TIFF");
    }
    uint32_t v = 0;
    for (int i = 0; i < n; ++i) {
        v |= uint32_t(b[at + size_t(little ? i : n - 1 - i)]) << (8 * i);
    }
    return v;
}

// The single strip of a TIFF file.
std::vector<uint8_t> tiff_strip(const std::vector<uint8_t>& tif) {
    // A TIFF starts with "II" for little-endian and "MM" for big-endian, so the first byte settles
    // the order. The offset of the first directory follows at byte 4.
    const bool little = tif.size() > 2 && tif[0] == 'I';
    const uint32_t ifd = get(tif, 4, 4, little);
    const uint32_t entries = get(tif, ifd, 2, little);
    uint32_t offset = 0, count = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        // A 2-byte count precedes the 12-byte entries, so the third entry starts 26 bytes into the
        // directory.
        const size_t e = ifd + 2 + 12 * i;
        const uint32_t tag = get(tif, e, 2, little), type = get(tif, e + 2, 2, little);
        const uint32_t n = get(tif, e + 4, 4, little);
        // A 16-bit value sits in the first two bytes of the 4-byte field. Read as four bytes in a
        // big-endian file, 5 would come out as 0x00050000.
        const uint32_t value = type == 3 ? get(tif, e + 8, 2, little) : get(tif, e + 8, 4, little);
        // With more than one value the field holds an offset to a list instead of the value, so
        // such a file is refused.
        if (n != 1 && (tag == 273 || tag == 279)) {
            throw std::runtime_error("more than one strip");
        }
        if (tag == 273) {
            offset = value;
        } else if (tag == 279) {
            count = value;
        }
    }
    if (!count || offset + count > tif.size()) {
        throw std::runtime_error("no strip");
    }
    return std::vector<uint8_t>(tif.begin() + offset, tif.begin() + offset + count);
}

} // namespace

// The seed picks both the pixels and the file name, so pages with different seeds can share a
// folder, while the same seed overwrites its earlier files.
std::vector<uint8_t> cjpeg_bytes(const std::string& dir, int width, int height, int components,
                                 int quality, uint32_t seed) {
    return cjpeg_pixels(dir, "page" + std::to_string(seed), width, height, components,
                        kv::test::make_page(width, height, components, seed), quality);
}

// Writes the pixels as a PNM, has cjpeg convert it and reads the result back. Both files stay in
// dir under the given name, so calls that run at the same time need different names or folders.
std::vector<uint8_t> cjpeg_pixels(const std::string& dir, const std::string& name, int width,
                                  int height, int components, const std::vector<uint8_t>& pixels,
                                  int quality) {
    const std::string pnm = dir + "/" + name + ".pnm";
    const std::string jpg = dir + "/" + name + ".jpg";
    kv::test::write_pnm(pnm, width, height, components, pixels);
    kv::test::ToolResult r =
        kv::test::run_tool({"cjpeg", "-quality", std::to_string(quality), "-outfile", jpg, pnm});
    if (!r.ok()) {
        throw std::runtime_error("cjpeg: " + r.err);
    }
    return kv::test::read_bytes(jpg);
}

// Returns the same picture twice: as packed rows for comparison and as the coded stream taken from
// a TIFF that convert writes.
Fax fax_bytes(const std::string& dir, int width, int height, bool mmr) {
    Fax fax;
    // Rows are rounded up to whole bytes: a width of 10 takes 2 bytes.
    const int row = (width + 7) / 8;
    fax.rows.assign(size_t(row) * size_t(height), 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // A checkerboard of 37 by 23 pixels crossed by a slanted line gives runs of many
            // lengths and rows that differ from their neighbours.
            if ((x / 37 + y / 23) % 2 == 0 || std::abs(x - y * 3) < 5) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the second byte. A
                // set bit is black in a P4 file.
                fax.rows[size_t(y) * size_t(row) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
            }
        }
    }
    const std::string pbm = dir + "/fax.pbm", tif = dir + (mmr ? "/fax4.tif" : "/fax3.tif");
    std::vector<uint8_t> file;
    const std::string head = "P4\n" + std::to_string(width) + " " + std::to_string(height) + "\n";
    file.assign(head.begin(), head.end());
    file.insert(file.end(), fax.rows.begin(), fax.rows.end());
    kv::test::write_bytes(pbm, file);
    // The strip height is set to the full image height because tiff_strip accepts only a single
    // strip.
    kv::test::ToolResult r = kv::test::run_tool({"convert", pbm, "-define",
                                                 "tiff:rows-per-strip=" + std::to_string(height),
                                                 "-compress", mmr ? "Group4" : "Fax", tif});
    if (!r.ok()) {
        throw std::runtime_error("convert: " + r.err);
    }
    fax.coded = tiff_strip(kv::test::read_bytes(tif));
    if (!mmr && fax.coded.size() > 2 && fax.coded[0] == 0 && fax.coded[1] == 1) {
        // libtiff pads every EOL to end on a byte; the stream must begin with
        // the EOL itself, so the first four fill bits go (the later ones stay
        // as the fill T.4 allows before an EOL).
        for (size_t i = 0; i < fax.coded.size(); ++i) {
            // Each byte takes the upper half of its successor, which has not been shifted yet, so
            // this works in place. 00 01 9A becomes 00 19 A0, with zero bits filling the end.
            const uint8_t next = i + 1 < fax.coded.size() ? fax.coded[i + 1] : 0;
            fax.coded[i] = uint8_t(fax.coded[i] << 4 | next >> 4);
        }
    }
    return fax;
}

// Appends the lowest byte first whatever the host's byte order: 0x12345678 becomes 78 56 34 12.
void put_word(std::vector<uint8_t>& out, uint32_t word) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(uint8_t(word >> (8 * i)));
    }
}

ImsBuilder::ImsBuilder(int width, int height, int res) {
    for (uint32_t w : {0x736D692Eu, 0x10000u, uint32_t(width), uint32_t(height), uint32_t(res),
                       uint32_t(res), 1u}) {
        put_word(bytes_, w);
    }
}

// Writes 17 words and then the data. An extent of zero falls back to the pixel size, and a
// num_bytes of zero or more replaces the real length, so a test can declare a length that does not
// match the data.
ImsBuilder& ImsBuilder::add(const Object& o) {
    const int32_t n = o.num_bytes >= 0 ? o.num_bytes : int32_t(o.data.size());
    for (int32_t w :
         {o.type, o.x, o.y, o.x_extent ? o.x_extent : o.w, o.y_extent ? o.y_extent : o.h, o.w, o.h,
          o.row_bytes, o.compression, o.color_space, o.white[0], o.white[1], o.white[2], o.sep[0],
          o.sep[1], o.sep[2], n}) {
        put_word(bytes_, uint32_t(w));
    }
    bytes_.insert(bytes_.end(), o.data.begin(), o.data.end());
    // Padding keeps the next object on a word boundary: 5 data bytes gain 3 zeros. The length word
    // does not count them.
    while (bytes_.size() % 4) {
        bytes_.push_back(0);
    }
    ++objects_;
    return *this;
}

// Works on a copy, so objects can still be added afterwards. A negative count writes the number of
// objects plus one, for example 4 after three calls of add; any other count is written as given.
std::vector<uint8_t> ImsBuilder::finish(int32_t count) const {
    std::vector<uint8_t> out = bytes_;
    put_word(out, 0xDEADFEED);
    put_word(out, uint32_t(count >= 0 ? count : objects_ + 1));
    return out;
}

// With declared false the size field is 0 although the data is there, which lets a test leave the
// length unannounced.
Page jpeg_page(const std::vector<uint8_t>& jpeg, int width, int height, int components, int res,
               bool declared) {
    Page p;
    p.info.data_type = 0;
    p.info.image_size = declared ? int32_t(jpeg.size()) : 0;
    p.info.width = width;
    p.info.height = height;
    p.info.ComponentsPerPixel = uint8_t(components);
    p.info.BitsPerComponent = 8;
    p.info.ColorSpace = components == 1 ? 1 : 2;
    p.info.compression = 7;
    p.info.res_x = res;
    p.info.res_y = res;
    p.data = jpeg;
    return p;
}

// The media size is in hundredths of a millimetre, 210 by 297 mm. At 30 dpi the 248 by 351 pixels
// cover about 595 by 842 points, so the image fills the sheet; the JPEG passed in must have that
// size.
Page a4_page(const std::vector<uint8_t>& jpeg) {
    Page p = jpeg_page(jpeg, 248, 351, 1, 30);
    p.info.media_width = 21000;
    p.info.media_height = 29700;
    return p;
}

CertificateNames certificate_names(const std::vector<uint8_t>& der) {
    pki::Certificate c(der.data(), uint32_t(der.size()));
    return {c.getIssuer(), c.getSerial()};
}

// The issuer and serial are read from the same certificate whose key was just stored, so the
// parameters built from them name a signer that can be found.
void SignerTest::SetUp() {
    stores_.add_trust();
    stores_.add_with_key("leaf_good");
    const CertificateNames names = certificate_names(pki_.der("leaf_good"));
    issuer_ = names.issuer;
    serial_ = names.serial;
}

// The mmr flag must be the one given to fax_bytes, since it only labels the data and does not
// recode it.
Page fax_page(const Fax& fax, int width, int height, bool mmr, int res) {
    Page p;
    p.info.width = width;
    p.info.height = height;
    p.info.ComponentsPerPixel = 1;
    p.info.BitsPerComponent = 1;
    p.info.ColorSpace = 0;
    p.info.compression = mmr ? 4 : 3;
    p.info.res_x = res;
    p.info.res_y = res;
    p.data = fax.coded;
    return p;
}

// The chunk is the largest number of bytes make_pdf hands over in one call, so small values split
// the data at awkward places.
Page ims_page(const std::vector<uint8_t>& ims, size_t chunk) {
    Page p;
    p.info.data_type = 1;
    p.data = ims;
    p.chunk = chunk;
    return p;
}

FileParams::FileParams() {
    for (uint8_t& b : parray) {
        b = 1;
    }
}

// The returned structure points into this object, so the object must stay alive, unmoved and
// unchanged while the pointer is in use. Calling it again rebuilds the links from the current
// settings.
const FMTLIBPdfFileParam* FileParams::get() {
    names = {issuer.c_str(), serial.c_str()};
    cert.issuerAndSerial = &names;
    sig.certificate = &cert;
    if (!appea_file.empty()) {
        appea.filename = appea_file.c_str();
        appea.image = &appea_image;
        sig.Appea = &appea;
    }
    // An empty string means no password and is passed as a null pointer.
    sec.passwd_user = user.empty() ? nullptr : user.c_str();
    sec.passwd_owner = owner.empty() ? nullptr : owner.c_str();
    // A permission array that a test has set itself is kept.
    if (!sec.parray) {
        sec.parray = parray;
    }
    // The second list stores addresses of elements in the first, so the first must be complete
    // before the second is built; growing it later could move its elements. Clearing both keeps a
    // repeated call from adding the recipients twice.
    recipient_certs.clear();
    for (const auto& d : recipient_ders) {
        recipient_certs.push_back({d.data(), uint32_t(d.size())});
    }
    recipients.clear();
    for (const FMTLIBPdfCertData& c : recipient_certs) {
        recipients.push_back({&c, parray});
    }
    if (!recipients.empty()) {
        sec.recipients = recipients.data();
    }
    file.creator = creator.c_str();
    file.time = &time;
    file.sec_param = &sec;
    file.sig_param = &sig;
    return &file;
}

void FileParams::password(int encrypt_type, const std::string& u, const std::string& o) {
    sec.security_type = FMTL_PDF_SEQURITY_PASSWORD;
    sec.encrypt_type = encrypt_type;
    user = u;
    owner = o;
}

// Copies the certificates and sets their number; the pointers to them are made only in get().
void FileParams::public_key(int encrypt_type, const std::vector<std::vector<uint8_t>>& certs) {
    sec.security_type = FMTL_PDF_SEQURITY_PUBLIC_KEY;
    sec.encrypt_type = encrypt_type;
    recipient_ders = certs;
    sec.recipient_num = uint32_t(certs.size());
}

// Sets a request that should be accepted; tests for refusals change single fields of sig
// afterwards.
void FileParams::signature(const std::string& i, const std::string& s, int32_t page) {
    sig.type_of_signature = 1;
    cert.type = 2;
    cert.certNum = 1;
    issuer = i;
    serial = s;
    sig.Page = page;
}

Result make_pdf(const std::vector<Page>& pages, FileParams& params, const std::string& work_dir,
                uint16_t max_pages, int task_no) {
    Result res;
    FMTLIBPdfParam* task = nullptr;
    FMTLIBPdfTaskInitParam init{&task, max_pages};
    // Records the failure without touching the task, for use before the task exists or once it has
    // been ended.
    auto fail = [&](uint32_t code, const char* call) {
        res.code = code;
        res.failed_call = call;
        return res;
    };
    uint32_t r = FmtLibPdfTaskInit(task_no, &init);
    if (r) {
        return fail(r, "FmtLibPdfTaskInit");
    }
    uint8_t* data = nullptr;
    int32_t size = 0, inbuf = 0;
    // Cancels and ends the task but ignores what those calls return, so the caller sees the code
    // of the call that failed first.
    auto end = [&](uint32_t code, const char* call) {
        FmtLibPdfCancel(task_no, task);
        FmtLibPdfTaskEnd(task_no, task);
        return fail(code, call);
    };
    r = FmtLibPdfTaskInit2(task_no, task, work_dir.c_str());
    if (r) {
        return end(r, "FmtLibPdfTaskInit2");
    }
    r = FmtLibPdfFileInit(task_no, task, params.get());
    if (r) {
        return end(r, "FmtLibPdfFileInit");
    }
    // The loop of the caller: by the last result.
    auto run = [&](uint32_t first, const Page* page) -> uint32_t {
        // Each result says which call comes next, and data and size describe the output that came
        // with it.
        uint32_t last = first;
        size_t at = 0;
        for (;;) {
            switch (last) {
            case FMTLIB_PDF_CONVERT:
                last = FmtLibPdfConvertData(task_no, task, &inbuf, &data, &size);
                break;
            case FMTLIB_PDF_OUTPUT:
                // The output must be copied before the next call, which overwrites data and size.
                res.pdf.insert(res.pdf.end(), data, data + size);
                last = FmtLibPdfGetProcessData(task_no, task, &inbuf, &data, &size);
                break;
            case FMTLIB_PDF_NEED_INPUT:
                // Ten bytes with a chunk of 4 go in as 4, 4 and 2, and the next request for input
                // is answered with the end of the buffer. At the end of the file there is no page,
                // so that answer comes at once.
                if (page && at < page->data.size()) {
                    const size_t n = std::min(page->chunk, page->data.size() - at);
                    last = FmtLibPdfPutOriginalData(task_no, task, page->data.data() + at,
                                                    int32_t(n), &data, &size);
                    at += n;
                } else {
                    last = FmtLibPdfBufferEnd(task_no, task, &data, &size);
                }
                break;
            default:
                // Every other result, whether success, end of page or error, leaves the loop for
                // the caller to judge.
                return last;
            }
        }
    };
    for (const Page& page : pages) {
        r = FmtLibPdfPageInit(task_no, task, &page.info, &inbuf, &data, &size);
        if (r) {
            return end(r, "FmtLibPdfPageInit");
        }
        r = run(FmtLibPdfGetProcessData(task_no, task, &inbuf, &data, &size), &page);
        // A page is complete only with this result; for the end of the file below it is zero.
        if (r != FMTLIB_PDF_PAGE_ENDED) {
            return end(r, "page");
        }
        int32_t page_size = 0;
        r = FmtLibPdfPageEnd(task_no, task, &data, &size, &page_size);
        if (r) {
            return end(r, "FmtLibPdfPageEnd");
        }
        res.page_sizes.push_back(page_size);
    }
    r = run(FmtLibPdfFileEnd(task_no, task, &data, &size), nullptr);
    if (r) {
        return end(r, "file end");
    }
    r = FmtLibPdfTaskEnd(task_no, task);
    if (r) {
        // The task has already been given to its end call, so no second one is made here.
        return fail(r, "FmtLibPdfTaskEnd");
    }
    return res;
}

// Keeps zero bytes, so positions in the string equal offsets in the file.
std::string text_of(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

std::string write_file(const std::string& dir, const std::string& name,
                       const std::vector<uint8_t>& bytes) {
    const std::string path = dir + "/" + name;
    kv::test::write_bytes(path, bytes);
    return path;
}

} // namespace fmtlib_test
