/*
 * Builds a PDF, signed when the options ask for it, by driving a format library that works as a
 * state machine: each call returns a code that asks for input, offers output bytes or wants a
 * conversion step. Creating a manager reads the certificate, makes a private working folder, and
 * opens the library's task and file. Each page then goes through start_page, one of the put
 * methods and end_page, in that order. The first failure is kept and bars further pages, and
 * finish cancels such a document instead of closing it. The working folder is removed last.
 */
#include "imaging/pdf/write_pdf_fmt_manager.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <vector>

#include "base/ascii.h"
#include "imaging/core/file_storage.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/core/storage.h"
#include "imaging/pdf/formatlib/fmtlib_pdf.h"
#include "imaging/pdf/signing/pki_cert_info.h"
#include "imaging/probe/image_info.h"

namespace {

const char* const kCreate = "RstWritePDFFmtManager::create()";
const char* const kStartFile = "RstWritePDFFmtManager::start_file()";
const char* const kStartPage = "RstWritePDFFmtManager::start_page()";
const char* const kEndPage = "RstWritePDFFmtManager::end_page()";
const char* const kPutImage = "RstWritePDFFmtManager::put_image()";
const char* const kPutIms = "RstWritePDFFmtManager::put_ims()";
const char* const kProcess = "RstWritePDFFmtManager::process_data()";
const char* const kVerify = "RstWritePDFFmtManager::verify_certificate()";
const char* const kEndFile = "RstWritePDFFmtManager::end_file()";

constexpr int kEnded = 9999;
// The pages one task takes.
constexpr uint16_t kMaxPages = 1999;
// About the input buffer of the library's parser.
constexpr int kChunk = 30720;

std::time_t system_now() {
    return std::time(nullptr);
}

// Held in a variable so that set_signing_clock can replace the time that start_file passes to the
// library.
RstWritePDFFmtManager::SigningClock g_signing_clock = &system_now;

// Serial of the tasks of this process: with the process id it names the
// task's files apart from any other task's.
std::atomic<unsigned> g_task_serial{0};

int next_task_number() {
    // The process id fills the upper digits and the serial the lower four: process 123456 with
    // serial 7 gives 23456 * 10000 + 7 = 234560007. The largest result, 999999999, still fits an
    // int.
    const unsigned serial = g_task_serial.fetch_add(1) % 10000u;
    return int(unsigned(::getpid()) % 100000u * 10000u + serial);
}

// The certificate layer's results as status codes (0 and 1 of creating pass).
int certificate_status(int32_t result) {
    if (result == 2) {
        return RST_E_INVALID;
    }
    if (result == 3) {
        return RST_E_NOMEM;
    }
    // Results 4 to 13 map one by one onto -400 to -409; for example 6 becomes -402.
    if (result >= 4 && result <= 13) {
        return -400 - (result - 4);
    }
    return RST_FAIL;
}

// The whole content of an input storage from its beginning.
bool read_all(InputStorage* storage, std::vector<uint8_t>& bytes) {
    // The storage is rewound first, since an earlier reader may have left it at another position.
    if (!storage || storage->fail() || !storage->to_begin()) {
        return false;
    }
    uint8_t block[4096];
    for (;;) {
        const int n = storage->read(block, int(sizeof block));
        if (n <= 0) {
            break;
        }
        bytes.insert(bytes.end(), block, block + n);
    }
    return true;
}

} // namespace

namespace {

// A folder a killed document left is removed by the next document made in
// the same place once it has been left alone this long.
constexpr int kAbandonedAfter = 60;

std::string folder_or_dot(const std::string& parent) {
    std::string folder = parent.empty() ? std::string(".") : parent;
    // One trailing slash is dropped so that a name can be joined with "/"; the root folder "/" is
    // kept as it is.
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// <prefix> and the six letters or digits mkdtemp puts in place of XXXXXX.
bool private_folder_name(const char* name, const char* prefix) {
    const size_t n = std::strlen(prefix);
    // The length must match exactly, so a longer name that merely begins with the prefix is left
    // alone.
    if (std::strncmp(name, prefix, n) != 0 || std::strlen(name) != n + 6) {
        return false;
    }
    for (const char* c = name + n; *c; ++c) {
        if (!kv::ascii_is_alnum(*c)) {
            return false;
        }
    }
    return true;
}

} // namespace

void RstPDFPrivateFolder::remove_abandoned(const std::string& parent, const char* prefix,
                                           int age_seconds) {
    const std::string folder = folder_or_dot(parent);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return;
    }
    // With an age of 60, a folder changed within the last minute is kept. That spares one that
    // another process has just made but not locked yet.
    const std::time_t before = std::time(nullptr) - age_seconds;
    while (const dirent* e = ::readdir(dir)) {
        if (!private_folder_name(e->d_name, prefix)) {
            continue;
        }
        struct stat st {};
        // Only a real folder of the same effective user qualifies; a symbolic link is judged as
        // the link itself and so fails the folder test.
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime >= before) {
            continue;
        }
        // Opened relative to the directory being listed and without following links, so a name
        // replaced by a link since the test above fails to open.
        const int fd =
            ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // A live document holds its folder's lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ec;
            // remove_all does not follow links inside the folder.
            std::filesystem::remove_all(folder + "/" + e->d_name, ec);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

bool RstPDFPrivateFolder::make(const std::string& parent, const char* prefix) {
    // Whatever this object still holds goes first, because path_ and lock_ can describe only one
    // folder.
    remove();
    remove_abandoned(parent, prefix, kAbandonedAfter);
    std::string tmpl = folder_or_dot(parent) + "/" + prefix + "XXXXXX";
    if (!::mkdtemp(tmpl.data())) { // mode 0700
        return false;
    }
    // The descriptor stays open for the folder's whole life, because its lock is what tells
    // remove_abandoned in other processes that the document is alive.
    const int fd = ::open(tmpl.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close and rmdir may change errno, so the cause of the failure is saved before the
        // clean-up and put back for the caller.
        const int e = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        ::rmdir(tmpl.c_str());
        errno = e;
        return false;
    }
    path_ = tmpl;
    lock_ = fd;
    return true;
}

void RstPDFPrivateFolder::remove() {
    // The folder is deleted while the lock is still held, so another document's clean-up does not
    // work on it at the same time. Both members are reset, which makes a second call harmless.
    if (!path_.empty()) {
        std::error_code ec;
        // remove_all does not follow links inside the folder.
        std::filesystem::remove_all(path_, ec);
        path_.clear();
    }
    if (lock_ >= 0) {
        ::close(lock_);
        lock_ = -1;
    }
}

void RstWritePDFFmtManager::set_signing_clock(SigningClock clock) {
    // A null clock brings the system time back.
    g_signing_clock = clock ? clock : &system_now;
}

int RstWritePDFFmtManager::status_of(uint32_t result) {
    // Codes below 0x10000000 are not errors but success or a request for the next step, so check()
    // lets them through to the loops that branch on them.
    if (result < 0x10000000u) {
        return RST_OK;
    }
    switch (result) {
    case 0x10002001u:
        return RST_E_NOMEM;
    case 0x10001002u:
        return RST_E_INVALID;
    case 0x10001040u:
        return RST_E_HEADER;
    case 0x10001001u:
    case 0x10001004u:
    case 0x10001008u:
    case 0x10001080u:
        return RST_E_UNSUPPORTED;
    case 0x10001010u:
        return RST_E_IO;
    case 0x10001020u:
        return RST_E_DOCLIB;
    case 0x10001100u:
        return RST_E_VMZ_SRC;
    default:
        return RST_FAIL;
    }
}

int RstWritePDFFmtManager::verify_status(int32_t result) {
    // Only a verified certificate passes: 1 ("not usable, no reason") would
    // sign with a certificate the check did not accept.
    if (result == 0) {
        return RST_OK;
    }
    return result == 1 ? RST_FAIL : certificate_status(result);
}

RstWritePDFFmtManager* RstWritePDFFmtManager::create(OutputStorage* storage,
                                                     const RstPDFInfo* info) {
    if (!storage || storage->fail() || !info) {
        rst_report(RST_E_INVALID, kCreate);
        return nullptr;
    }
    std::unique_ptr<RstWritePDFFmtManager> manager(new (std::nothrow)
                                                       RstWritePDFFmtManager(storage, info));
    if (!manager) {
        rst_report(RST_E_NOMEM, kCreate);
        return nullptr;
    }
    // The certificate comes before the file because start_file passes its issuer and serial to the
    // library. On either failure the unique_ptr destroys the manager, whose destructor runs
    // finish() and cleans up what was begun.
    if (manager->info().signature.enabled && !manager->verify_certificate()) {
        return nullptr;
    }
    if (!manager->start_file()) {
        return nullptr;
    }
    return manager.release();
}

RstWritePDFFmtManager::RstWritePDFFmtManager(OutputStorage* storage, const RstPDFInfo* info)
    : RstWritePDFManager(storage, info) {}

RstWritePDFFmtManager::~RstWritePDFFmtManager() {
    // Does nothing if finish() has already run, since ended_ is set by then.
    finish();
}

// Always returns false, so a caller can report and leave in one statement. A positive
// failure_code_ means that no failure is stored yet; once a code of zero or below is in, later
// failures do not replace it. During finish() quiet_ is set and the code is recorded without a
// report.
bool RstWritePDFFmtManager::fail(int code, const char* where) {
    failed_ = true;
    if (failure_code_ > 0) {
        failure_code_ = code <= 0 ? code : RST_FAIL;
    }
    if (quiet_) {
        rst_record_status(code);
    } else {
        rst_report(code, where);
    }
    return false;
}

bool RstWritePDFFmtManager::check(uint32_t result, const char* where) {
    const int status = status_of(result);
    return status == RST_OK || fail(status, where);
}

bool RstWritePDFFmtManager::verify_certificate() {
    const RstWritePDFSigOption& sig = info().signature;
    if (!sig.certificate) {
        return fail(RST_E_INVALID, kVerify);
    }
    std::vector<uint8_t> der;
    if (!read_all(sig.certificate, der)) {
        return fail(RST_E_IO, kVerify);
    }
    int32_t result = 1;
    PkiCertInfo* cert = PkiCertInfo::create(der.data(), der.size(), &result);
    if (result != 0 && result != 1) {
        if (cert) {
            cert->release();
        }
        return fail(certificate_status(result), "PkiCertInfo::create()");
    }
    if (!cert) {
        return fail(RST_E_NOMEM, "PkiCertInfo::create()");
    }
    // Gives the certificate back on each return below, including the failing one.
    struct Release {
        PkiCertInfo* c;
        ~Release() { c->release(); }
    } release{cert};
    // Modes 0 and 2 are passed on and any other value becomes 1, so a word of 5 means 1. The
    // network flag is on only for exactly 1.
    const int32_t mode = sig.words[0] == 0 || sig.words[0] == 2 ? sig.words[0] : 1;
    const bool network = sig.words[1] == 1;
    cert->verify_for_sign(mode, network);
    const int status = verify_status(result);
    if (status != RST_OK) {
        return fail(status, "PkiCertInfo::verify_for_sign()");
    }
    // Copied into members because start_file hands the library pointers to their characters after
    // the certificate object has been released.
    issuer_ = cert->getIssuer();
    serial_ = cert->getSerial();
    return true;
}

bool RstWritePDFFmtManager::copy_appearance(FMTLIBPdfAppeaImage& image) {
    InputStorage* source = info().signature.appearance;
    if (!source || source->fail() || !source->to_begin()) {
        return fail(RST_E_NOMEM, kStartFile);
    }
    // The library draws the appearance from a JPEG file in gray or colour.
    std::unique_ptr<RstImageInfo> probed(RstImageInfo::create(source, 1));
    if (!probed) {
        return fail(RST_E_NOMEM, kStartFile);
    }
    const RstHeader& h = *probed;
    // Without a JFIF segment the components tell: one gray, three YCbCr.
    const RstColorType* c = h.color_type     ? h.color_type
                            : h.samples == 1 ? rst_color_type_gray()
                            : h.samples == 3 ? rst_color_type_ycbcr()
                                             : nullptr;
    if (h.encoding_form != RST_ENCODE_JPEG || !c || !(c->is_gray() || c->is_ycbcr()) ||
        h.width <= 0 || h.height <= 0) {
        return fail(RST_E_HEADER, kStartFile);
    }
    // The library takes the picture by file name, so the storage's content is copied into the
    // private folder, from where finish() removes it with everything else.
    appearance_path_ = folder_.file("tmprstpdfsig" + std::to_string(task_no_));
    try {
        FileOutputStorage out(appearance_path_);
        // The probe has read from the same storage, so it is rewound again before the copy.
        if (!source->to_begin()) {
            return fail(RST_E_IO, kStartFile);
        }
        uint8_t block[256];
        for (;;) {
            const int n = source->read(block, int(sizeof block));
            if (n <= 0) {
                break;
            }
            if (out.write(block, n) != n) {
                return fail(RST_E_IO, kStartFile);
            }
        }
        // Closed before the test so that an error which shows only on closing is counted too.
        out.close();
        if (out.io_failed()) {
            return fail(RST_E_IO, kStartFile);
        }
    } catch (const FileBase::file_open_error&) {
        return fail(RST_E_NOMEM, kStartFile);
    }
    image.size = 0;
    image.width = h.width;
    image.height = h.height;
    image.ComponentsPerPixel = uint8_t(h.samples);
    image.BitsPerComponent = uint8_t(h.bits);
    // The same codes as in put_image: colour space 1 for one component and 2 for three,
    // compression 7 for JPEG.
    image.ColorSpace = h.samples == 1 ? 1 : 2;
    image.compression = 7;
    return true;
}

bool RstWritePDFFmtManager::start_file() {
    if (ended_) {
        return fail(RST_E_UNSUPPORTED, kStartFile);
    }
    task_no_ = next_task_number();
    // The folder must exist before FmtLibPdfTaskInit2, which receives its path, and before
    // copy_appearance, which writes into it.
    if (!folder_.make(info().signature.work_directory, "rstpdf")) {
        return fail(RST_E_NOMEM, kStartFile);
    }
    storage()->to_begin();
    FMTLIBPdfTaskInitParam init{&task_, kMaxPages};
    // Success without a task handle also counts as a failure. Testing failed_ keeps a failure that
    // check() has already reported from being reported twice.
    if (!check(FmtLibPdfTaskInit(task_no_, &init), kStartFile) || !task_) {
        task_ = nullptr;
        return failed_ ? false : fail(RST_E_NOMEM, kStartFile);
    }
    // Tells the end of the document how much to undo: 1 means a task to end, 2 also an open file
    // to end before it.
    fmt_state_ = 1;
    if (!check(FmtLibPdfTaskInit2(task_no_, task_, folder_.path().c_str()), kStartFile)) {
        return false;
    }

    // The signing time: the moment, and the local zone's offset then (its
    // summer time included) in minutes east of UTC.
    const std::time_t now = g_signing_clock();
    std::tm local{};
    localtime_r(&now, &local);
    FMTLIBPdfTime time{};
    time.clock = int32_t(now);
    // Seconds become minutes: an offset of 19800 gives 330, and one of -12600 gives -210.
    time.timezone = int32_t(local.tm_gmtoff / 60);

    const RstPDFInfo& in = info();
    // The first non-empty text wins: Creator, then Producer, then a name built from the library
    // version.
    if (!in.Creator.empty()) {
        creator_ = in.Creator;
    } else if (!in.Producer.empty()) {
        creator_ = in.Producer;
    } else {
        creator_ = std::string("RST-") + rst_library_version();
    }

    const RstWritePDFSigOption& so = in.signature;
    // These structures point at one another and are handed over together through file, so they all
    // have to live until FmtLibPdfFileInit is called. Declaring one inside the block below would
    // leave a dangling pointer.
    FMTLIBPdfSecParam security{};
    security.security_type = FMTL_PDF_SEQURITY_NONE;
    FMTLIBPdfIssuerAndSerial names{};
    FMTLIBPdfCertificate certificate{};
    FMTLIBPdfSigParam sig{};
    FMTLIBPdfAppeaImage appearance_image{};
    FMTLIBPdfAppea appearance{};
    // Without signing, sig stays zeroed but is still passed along.
    if (so.enabled) {
        names.issuer = issuer_.c_str();
        names.serial = serial_.c_str();
        certificate.type = 2;
        certificate.certNum = 1;
        certificate.issuerAndSerial = &names;
        sig.type_of_signature = 1;
        sig.certificate = &certificate;
        // Word 2 of the signature option is the page, and words 3 to 6 are the rectangle in the
        // order the library's structure takes them.
        sig.Page = so.words[2];
        sig.rect = {so.words[3], so.words[4], so.words[5], so.words[6]};
        if (so.appearance) {
            if (!copy_appearance(appearance_image)) {
                return false;
            }
            appearance.filename = appearance_path_.c_str();
            appearance.rotate = 0;
            appearance.image = &appearance_image;
            sig.Appea = &appearance;
        }
    }
    sig.type_of_timestamp = 0;
    FMTLIBPdfFileParam file{};
    file.creator = creator_.c_str();
    file.time = &time;
    file.tib = 0;
    file.sec_param = &security;
    file.sig_param = &sig;
    if (!check(FmtLibPdfFileInit(task_no_, task_, &file), kStartFile)) {
        return false;
    }
    fmt_state_ = 2;
    return true;
}

bool RstWritePDFFmtManager::start_page(const RstWritePDFOptionCore& option, bool mrc) {
    // A document that failed cannot take more pages: the library cannot
    // close it at its last complete page.
    if (ended_ || fmt_state_ != 2 || failed_) {
        return fail(RST_E_UNSUPPORTED, kStartPage);
    }
    // Only page_ is filled here, starting from zero so that nothing of the previous page remains.
    // The library first sees it in process_data, after a put method has added the image's fields.
    page_ = FMTLIBPdfPageInfo{};
    page_.data_type = mrc ? 1 : 0;
    // Full turns are dropped: 450 becomes 90 and 360 becomes 0.
    page_.rotate = uint16_t(option.rotation % 360);
    page_.offset_x = option.left;
    page_.offset_y = option.top;
    page_.media_width = option.media_width;
    page_.media_height = option.media_height;
    page_.res_x = option.resolution;
    page_.res_y = option.resolution;
    // Until end_page sets this again the page counts as open, and ending the document in that
    // state cancels it.
    page_ended_ = false;
    page_started_ = true;
    return true;
}

int RstWritePDFFmtManager::put_image(RstRoot* reader) {
    if (ended_ || !page_started_) {
        fail(RST_E_UNSUPPORTED, kPutImage);
        return 0;
    }
    RstHeader h;
    // A null reader leaves the header at its defaults; process_data then refuses it before page_
    // reaches the library.
    if (reader) {
        reader->header(h);
    }
    page_.data_type = 0;
    page_.width = h.width;
    page_.height = h.height;
    page_.ComponentsPerPixel = uint8_t(h.samples);
    page_.BitsPerComponent = uint8_t(h.bits);
    if (h.bits == 1) {
        // The compression follows the coding the data really has, as its header tells, not the one
        // named in the page option. For bilevel data that is 3 for MH, 4 for MMR and 0 otherwise.
        page_.ColorSpace = 0;
        page_.compression = h.encoding_form == RST_ENCODE_MH    ? 3
                            : h.encoding_form == RST_ENCODE_MMR ? 4
                                                                : 0;
    } else {
        page_.ColorSpace = h.samples == 1 ? 1 : 2;
        page_.compression = h.encoding_form == RST_ENCODE_JPEG ? 7 : 0;
    }
    return process_data(reader, kPutImage);
}

int RstWritePDFFmtManager::put_ims(RstRoot* reader) {
    if (ended_ || !page_started_) {
        fail(RST_E_UNSUPPORTED, kPutIms);
        return 0;
    }
    RstHeader h;
    if (reader) {
        reader->header(h);
    }
    // Unlike put_image, this sets data type 1 and compression 100 whatever the header's coding is.
    page_.data_type = 1;
    page_.width = h.width;
    page_.height = h.height;
    page_.ComponentsPerPixel = uint8_t(h.samples);
    page_.BitsPerComponent = uint8_t(h.bits);
    page_.ColorSpace = h.samples == 1 ? 1 : 2;
    page_.compression = 100;
    return process_data(reader, kPutIms);
}

bool RstWritePDFFmtManager::write_out(const uint8_t* data, int32_t size) {
    // An empty block succeeds without touching data, which may be null then; a short write is a
    // failure.
    return size <= 0 || storage()->write(data, size) == size;
}

// Carries out the library's output and conversion requests until it returns some other code, which
// goes to the caller unjudged. A failed write comes back as FMTLIB_PDF_ERR_FILE, so callers test
// for that code before check() in order to report it as an I/O error.
uint32_t RstWritePDFFmtManager::drain(uint32_t result, uint8_t* data, int32_t size) {
    int32_t input = 0;
    for (;;) {
        if (result == FMTLIB_PDF_OUTPUT) {
            if (!write_out(data, size)) {
                return FMTLIB_PDF_ERR_FILE;
            }
            result = FmtLibPdfGetProcessData(task_no_, task_, &input, &data, &size);
        } else if (result == FMTLIB_PDF_CONVERT) {
            result = FmtLibPdfConvertData(task_no_, task_, &input, &data, &size);
        } else {
            return result;
        }
    }
}

int RstWritePDFFmtManager::process_data(RstRoot* reader, const char* where) {
    // The data is pulled line by line, so the node must be a reader; a null pointer fails this
    // cast as well.
    auto* read = dynamic_cast<RstRead*>(reader);
    if (!read) {
        fail(RST_E_INVALID, where);
        return 0;
    }
    const int line = read->line_bytes();
    // Lines are gathered into chunks of about the library's input buffer:
    // each chunk handed in costs a round of its calls.
    const int capacity = line > kChunk ? line : line > 0 ? kChunk / line * line : 0;
    // The capacity is a whole number of lines: 1000-byte lines give 30720 / 1000 * 1000 = 30000,
    // while a 40000-byte line gets a buffer of its own size. A line size of zero or less gives no
    // buffer and ends in the refusal below.
    std::unique_ptr<uint8_t[]> buffer(capacity > 0 ? new (std::nothrow) uint8_t[size_t(capacity)]
                                                   : nullptr);
    if (!buffer) {
        fail(RST_E_NOMEM, kProcess);
        return 0;
    }
    int32_t input = 0;
    uint8_t* data = nullptr;
    int32_t size = 0;
    uint32_t result = FmtLibPdfPageInit(task_no_, task_, &page_, &input, &data, &size);
    if (!check(result, kProcess)) {
        return 0;
    }
    // Zero carries no request, so the library is asked what it wants before the loop starts.
    if (result == 0) {
        result = FmtLibPdfGetProcessData(task_no_, task_, &input, &data, &size);
    }
    int64_t consumed = 0;
    // The part of the last line the library has not taken yet: a line may be
    // longer than its input buffer.
    int pending = 0, at = 0;
    for (;;) {
        if (!check(result, kProcess)) {
            return 0;
        }
        if (result == FMTLIB_PDF_NEED_INPUT) {
            if (pending == 0) {
                int n = 0;
                // Another line is read only while a full one still fits. A read may return less
                // than a line, so n grows by what really came.
                while (n + line <= capacity) {
                    const int got = read->read(buffer.get() + n);
                    if (got <= 0) {
                        break;
                    }
                    n += got;
                }
                if (n <= 0) {
                    // The input has run dry, so the library is told and its remaining output is
                    // written out before the byte count is returned.
                    result = FmtLibPdfBufferEnd(task_no_, task_, &data, &size);
                    if (!check(result, kProcess)) {
                        return 0;
                    }
                    result = drain(result, data, size);
                    if (result == FMTLIB_PDF_ERR_FILE) {
                        fail(RST_E_IO, kProcess);
                        return 0;
                    }
                    if (!check(result, kProcess)) {
                        return 0;
                    }
                    // The count is capped because the return type is int; callers depend on it
                    // being positive after a page with data.
                    return int(consumed > INT32_MAX ? INT32_MAX : consumed);
                }
                consumed += n;
                pending = n;
                at = 0;
            }
            // With 40000 bytes pending and room for 30720, the first round passes 30720 and leaves
            // 9280, with at moved to 30720 for the next request. An input of zero or less sets no
            // limit, and everything pending goes at once.
            const int chunk = input > 0 && pending > input ? input : pending;
            result =
                FmtLibPdfPutOriginalData(task_no_, task_, buffer.get() + at, chunk, &data, &size);
            at += chunk;
            pending -= chunk;
        } else if (result == FMTLIB_PDF_OUTPUT) {
            if (!write_out(data, size)) {
                fail(RST_E_IO, kProcess);
                return 0;
            }
            result = FmtLibPdfGetProcessData(task_no_, task_, &input, &data, &size);
        } else if (result == FMTLIB_PDF_CONVERT) {
            result = FmtLibPdfConvertData(task_no_, task_, &input, &data, &size);
        } else {
            // A page end before the input ended: the data does not fit its
            // header.
            fail(RST_E_BROKEN, kProcess);
            return 0;
        }
    }
}

void RstWritePDFFmtManager::end_page() {
    if (failed_ && !ended_) {
        // Reported when it failed; the document is cancelled at its end.
        return;
    }
    if (ended_ || !page_started_) {
        fail(RST_E_UNSUPPORTED, kEndPage);
        return;
    }
    uint8_t* data = nullptr;
    int32_t size = 0, page_size = 0;
    const uint32_t result = FmtLibPdfPageEnd(task_no_, task_, &data, &size, &page_size);
    // The page is closed whatever the result; if the call failed, failed_ keeps the document from
    // being completed.
    page_ended_ = true;
    page_started_ = false;
    if (check(result, kEndPage)) {
        if (result == FMTLIB_PDF_OUTPUT && !write_out(data, size)) {
            fail(RST_E_IO, kEndPage);
            return;
        }
        // Counted only after the page's last bytes are written, so finish() can rely on the number
        // to tell whether the document has any page.
        ++pages_written_;
        count_kept_page();
    }
}

void RstWritePDFFmtManager::end_file_quietly() {
    uint8_t* data = nullptr;
    int32_t size = 0;
    // An open page or an earlier failure means the file cannot be completed, so the task is
    // cancelled before the file end below.
    if (task_ && (!page_ended_ || failed_)) {
        // The converter then refuses the file end: no damaged file passes
        // for a document.
        FmtLibPdfCancel(task_no_, task_);
        failed_ = true;
        if (failure_code_ > 0) {
            failure_code_ = RST_FAIL;
        }
    }
    if (fmt_state_ == 2) {
        // Called for a cancelled document too, but its result and output are used only when
        // nothing has failed.
        uint32_t result = FmtLibPdfFileEnd(task_no_, task_, &data, &size);
        if (!failed_ && check(result, kEndFile)) {
            result = drain(result, data, size);
            if (result == FMTLIB_PDF_ERR_FILE) {
                fail(RST_E_IO, kEndFile);
            } else {
                check(result, kEndFile);
            }
        }
        FmtLibPdfTaskEnd(task_no_, task_);
    } else if (fmt_state_ == 1) {
        FmtLibPdfTaskEnd(task_no_, task_);
    }
    task_ = nullptr;
    fmt_state_ = kEnded;
}

void RstWritePDFFmtManager::finish() {
    if (ended_) {
        return;
    }
    // Set before any work, so a second call, such as the destructor's after an explicit finish,
    // returns at once.
    ended_ = true;
    quiet_ = true;
    try {
        end_file_quietly();
    } catch (...) {
        // Reports are only recorded while quiet; a throw is a failure still.
        failed_ = true;
        if (failure_code_ > 0) {
            failure_code_ = RST_FAIL;
        }
    }
    // Catches a write error the storage has noted even though the individual writes seemed to
    // succeed.
    if (!failed_ && storage()->io_failed()) {
        fail(RST_E_IO, kEndFile);
    }
    quiet_ = false;
    // The outcome is complete only with at least one finished page; an empty document without a
    // failure gives RST_OK but is not complete.
    const bool complete = !failed_ && pages_written_ > 0;
    int status = failed_ ? failure_code_ : RST_OK;
    if (!failed_ && pages_written_ == 0) {
        // A document without pages is no file the library could close.
        status = RST_OK;
    }
    set_end_outcome(complete, status);
    if (failed_) {
        record_failure(status);
    }
    // Nothing of the document's stays behind: the appearance copy, the IMS
    // files and the library's disks go with their folder.
    folder_.remove();
}

// Shared by page nodes that differ only in the put method they pass. State 2 puts the data and
// moves to 1 if bytes were taken; state 1 ends the page and moves to 3; in other states it does
// nothing and returns 0.
int RstWritePDFFmtManager::write_page_step(int& state, int (RstWritePDFFmtManager::*put)(RstRoot*),
                                           RstRoot* input) {
    if (state == 2) {
        // Set to done before the call, so a failure or an exception inside it cannot make a later
        // write put the same page again.
        state = 3;
        const int n = (this->*put)(input);
        if (n > 0) {
            state = 1;
        }
        return n;
    }
    if (state == 1) {
        state = 3;
        end_page();
    }
    return 0;
}
