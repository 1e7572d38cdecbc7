// The document manager of signed PDF files: the pages go through the PDF
// format library (a converter task), whose bytes are copied into the output
// storage as they come. Before the first byte the signer's certificate is
// checked and the signature's appearance image copied where the library
// reads it.
//
// Every temporary file of the document (the appearance copy, the IMS streams
// of mixed-raster pages, the library's own disks) lives in a private folder
// (mode 0700) made in the document's work folder and removed with the
// manager.
//
// The library cannot close a document at an earlier page: a page that fails
// fails the document, and release(), close() and end_status() say so.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"
#include "imaging/pdf/write_pdf_manager.h"

class RstRoot;

// A folder of mode 0700 made by mkdtemp, removed with everything in it when
// the object goes. It is locked (flock) while it lives, so that a process
// killed before its end leaves a folder that the next one can tell from a
// live document's and remove.
class RstPDFPrivateFolder {
public:
    RstPDFPrivateFolder() = default;
    RstPDFPrivateFolder(const RstPDFPrivateFolder&) = delete;
    RstPDFPrivateFolder& operator=(const RstPDFPrivateFolder&) = delete;
    ~RstPDFPrivateFolder() { remove(); }

    // A new folder <parent>/<prefix>XXXXXX ("." for an empty parent), after
    // the abandoned ones of that name were removed; false (errno set) when it
    // cannot be made.
    bool make(const std::string& parent, const char* prefix);
    void remove();
    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const { return path_ + "/" + name; }

    // Removes the folders <parent>/<prefix>XXXXXX that killed runs left:
    // this user's, locked by no live document and unchanged for longer than
    // `age_seconds`. Nothing else in the folder is touched. Never throws.
    static void remove_abandoned(const std::string& parent, const char* prefix, int age_seconds);

private:
    std::string path_;
    int lock_ = -1; // the folder, locked while the document lives
};

class RstWritePDFFmtManager : public RstWritePDFManager {
public:
    // The manager with its file started, or null after a report: -2 no or a
    // failed storage, or no information; -1 no memory or no private folder;
    // the certificate check's and the file start's failures.
    static RstWritePDFFmtManager* create(OutputStorage* storage, const RstPDFInfo* info);
    // Ends the document when release() has not; never throws.
    ~RstWritePDFFmtManager() override;

    // The page part of the page record from a page option; `mrc` tells an
    // option of the mixed-raster writers. False after a report.
    bool start_page(const RstWritePDFOptionCore& option, bool mrc);
    // One page's coded image, or the IMS stream of a mixed-raster page, read
    // to its end and converted: the input bytes consumed, 0 after a report.
    int put_image(RstRoot* reader);
    int put_ims(RstRoot* reader);
    // One write call of a page writer over this manager, whose state runs
    // 2 (page started), 1 (data given), 3 (done): in state 2 the input goes
    // in through `put` (the bytes it took), in state 1 the page ends (0).
    int write_page_step(int& state, int (RstWritePDFFmtManager::*put)(RstRoot*), RstRoot* input);
    // Ends the page started; a failure fails the document.
    void end_page() override;
    // False from a page's start to its end: a document ended in between is
    // cancelled. A page writer refused before its page starts leaves it.
    bool page_ended() const { return page_ended_; }

    // The task's number: the process id and a serial of the process.
    int task_number() const { return task_no_; }
    // The private folder of the document's temporary files.
    const RstPDFPrivateFolder& folder() const { return folder_; }
    // 0 nothing made, 1 task made, 2 file started, 9999 ended.
    int fmt_state() const { return fmt_state_; }

    // The clock of the signing time (seconds since 1970); tests fix it. The
    // time's offset is the local zone's at that moment, summer time included.
    using SigningClock = std::time_t (*)();
    static void set_signing_clock(SigningClock clock);

    // The converter's result codes as status codes (1 for progress).
    static int status_of(uint32_t result);
    // The certificate check's answer to a verification result: 1 for 0 (a
    // certificate verified for signing), else the status reported.
    static int verify_status(int32_t result);

protected:
    // Ends the file (cancelled when a page failed or was left open) and sets
    // the outcome; never throws.
    void finish() override;

private:
    RstWritePDFFmtManager(OutputStorage* storage, const RstPDFInfo* info);

    bool start_file();
    bool verify_certificate();
    bool copy_appearance(FMTLIBPdfAppeaImage& image);
    int process_data(RstRoot* reader, const char* where);
    // Bytes the library produced into the output storage; false when it
    // took fewer.
    bool write_out(const uint8_t* data, int32_t size);
    // Writes away output (2, `data` and `size` of the last call) and
    // converts (4) until another result comes; a short write gives
    // FMTLIB_PDF_ERR_FILE.
    uint32_t drain(uint32_t result, uint8_t* data, int32_t size);
    // Maps a converter result; a failure is reported with `where` (only
    // recorded while the manager ends) and fails the document. True for
    // progress.
    bool check(uint32_t result, const char* where);
    // Reports a status (recorded only while the manager ends) and fails the
    // document.
    bool fail(int code, const char* where);
    void end_file_quietly();

    RstPDFPrivateFolder folder_;
    int task_no_ = 0;
    FMTLIBPdfParam* task_ = nullptr;
    FMTLIBPdfPageInfo page_{};
    int fmt_state_ = 0;
    bool ended_ = false;
    bool quiet_ = false;
    bool page_ended_ = true;
    bool page_started_ = false;
    // A page or the file failed: the document cannot be completed.
    bool failed_ = false;
    int failure_code_ = RST_OK;
    int pages_written_ = 0;
    std::string issuer_;
    std::string serial_;
    std::string appearance_path_;
    std::string creator_;
};
