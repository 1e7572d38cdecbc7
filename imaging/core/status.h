// The process-wide status channel of the imaging library.
//
// Every failure and warning is reported here as a signed code and a text
// naming the place ("RstWriteTIFF::create()" or "RstWriteRaw::write() - can't
// write."). Codes above zero are warnings: stored and passed to the messager,
// the operation goes on. Zero and below are failures: the observer is called,
// and the default observer throws RstStatus so that the owner of the pipeline
// unwinds. Every reporting site is written so that, when an installed
// observer returns instead, the operation returns its failure value.
//
// Rule for every node, storage and document of the library: no destructor and
// no `end` throws. A failure met while ending is stored with exchange_status()
// and the owner's finishing call reports it.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// Status codes shared across the library (the table of the status channel).
enum RstStatusCode : int {
    RST_OK = 1,                   // initial last status: nothing reported yet
    RST_WARN_EARLY_EOF = 3,       // end of a storage met early; the reader stops quietly
    RST_WARN_EOL_SEARCH = 4,      // a bilevel line decoder lost an EOL and searches the next
    RST_WARN_TOLERATED = 13,      // data not as its format asks, taken all the same (a
                                  // tolerated TIFF field type, a repaired inconsistency, an
                                  // IMT header or record that fails its check)
    RST_WARN_UNKNOWN_CODING = 14, // a TIFF compression or tag type not known is passed over
    RST_NOTE_JFIF = 100,          // JFIF density without units: an aspect ratio only
    RST_WARN_STRIP_LAYOUT = 202,  // TIFF strips did not add up to the height and were mended
    // The TIFF consistency check's repairs: warnings when reading is lenient,
    // the same codes negated are its failures when it is strict. 10x: a field
    // the page leaves out (given by its nested JPEG stream where it has one);
    // 20x: a field the stream or the page itself contradicts.
    RST_WARN_TIFF_NO_RESOLUTION = 100,
    RST_WARN_TIFF_NO_WIDTH = 101,
    RST_WARN_TIFF_NO_LENGTH = 102,
    RST_WARN_TIFF_NO_SAMPLES = 103,
    RST_WARN_TIFF_RESOLUTION = 200,
    RST_WARN_TIFF_WIDTH = 201,
    RST_WARN_TIFF_LENGTH = 202,
    RST_WARN_TIFF_SAMPLES = 203, // samples per pixel or bits per sample
    RST_WARN_TIFF_PHOTOMETRIC = 204,
    RST_FAIL = 0,                   // failure without a finer code
    RST_E_NOMEM = -1,               // allocation failed
    RST_E_INVALID = -2,             // missing or out-of-range argument
    RST_E_HEADER = -3,              // input header not accepted
    RST_E_NO_QTABLE = -4,           // JPEG quantisation table missing
    RST_E_UNSUPPORTED = -5,         // operation or variant not supported
    RST_E_HUFFMAN = -6,             // JPEG Huffman table not valid
    RST_E_IO = -11,                 // reading, writing or seeking a storage failed
    RST_E_FORMAT = -12,             // data not in the expected format
    RST_E_BROKEN = -13,             // broken structure
    RST_E_DOCLIB = -15,             // document-format library failure
    RST_E_SEEK_BACK = -16,          // bottom-up raw writer could not correct its position
    RST_E_VMZ_SRC = -17,            // Vmz SRC writer failure
    RST_E_OPTION = -50,             // option or parameter value not supported
    RST_E_PROCESSOR = -51,          // processor not supported
    RST_E_NO_WIDTH = -201,          // image width 0
    RST_E_NO_LENGTH = -202,         // image length 0
    RST_E_SAMPLES = -203,           // samples or bits per sample in conflict, or not supported
    RST_E_NO_PAGE = -206,           // the page asked for is not in the file
    RST_E_TIFF_HEADER = -303,       // TIFF header cannot become an RstHeader
    RST_E_COLOR_UNSUPPORTED = -304, // colour type or encoding not supported by a conversion
    RST_E_TILE_HEADER = -305,       // tile or strip header does not fit the image
};

// Thrown by the default observer; carries the failure code.
class RstStatus {
public:
    explicit RstStatus(int code) : code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// Receives failures (code <= 0). The default throws RstStatus and never returns.
class RstObserver {
public:
    virtual ~RstObserver() = default;
    virtual int notify(void* reserved, int* code, const std::string& text);
    // Allocates the default observer; reports -1 and returns null when it cannot.
    static RstObserver* create();
};

// Receives every report. The default does nothing.
class RstMessager {
public:
    virtual ~RstMessager() = default;
    virtual void message(void* reserved, int* code, const std::string& text);
    static RstMessager* create();
};

// Number of one-byte switches that format readers consult before accepting a
// page (1 TIFF reading, 2 JBIG T.43 pages, 3 JBIG T.85 pages, 4 MRC layer
// pages, the rest reserved). All are on when the context is made.
constexpr int RST_STATUS_SWITCH_COUNT = 14;

class RstStatusContext {
public:
    RstStatusContext();
    ~RstStatusContext();
    RstStatusContext(const RstStatusContext&) = delete;
    RstStatusContext& operator=(const RstStatusContext&) = delete;

    // The one reporting operation: messager, then last status, then (for a
    // failure) the observer's answer. Returns the code for a warning.
    int report(void* reserved, int* code, const std::string& text);

    // Stores a code as the last status without calling messager or observer;
    // returns the previous last status. For paths that must not throw.
    int exchange_status(int code);

    int last_status() const { return last_status_.load(); }

    // Switch i (0-based, below RST_STATUS_SWITCH_COUNT).
    bool status_switch(int i) const;
    void set_status_switch(int i, bool on);

    // Installs another observer or messager (owned from then on; null removes
    // it) and hands back the previous one, which the caller owns. Applications
    // and tests use this to make reports return instead of throw.
    RstObserver* replace_observer(RstObserver* observer);
    RstMessager* replace_messager(RstMessager* messager);

private:
    friend RstStatusContext* rst_status_context();

    std::atomic<RstObserver*> observer_{nullptr};
    std::atomic<RstMessager*> messager_{nullptr};
    std::atomic<int> last_status_{RST_OK};
    std::atomic<unsigned char> switches_[RST_STATUS_SWITCH_COUNT];
};

// The process-wide context, made on first use. Null only when it could not be
// allocated; the next call then tries again.
RstStatusContext* rst_status_context();

// Shorthand for a reporting site: reports through the context when there is
// one and returns the report's answer (the code itself when there is no
// context or the observer returns).
int rst_report(int code, const char* text);
int rst_report(int code, const std::string& text);

// Stores a failure met on a path that must not throw (an `end`, a destructor).
// Returns the previous last status.
int rst_record_status(int code);

// The library version text that documents carry.
const char* rst_library_version();

// An unnamed process-wide mutex. Recursive: the thread that holds it may take
// it again, as a Win32 mutex allows.
class RstHandle {
public:
    RstHandle();
    ~RstHandle();
    RstHandle(const RstHandle&) = delete;
    RstHandle& operator=(const RstHandle&) = delete;

    void create_mutex();
    void close();
    bool valid() const { return impl_ != nullptr; }
    void lock(); // waits without time-out
    void unlock();

private:
    struct Impl;
    Impl* impl_ = nullptr;
};

// Releases an RstHandle that the caller has already locked when the scope ends.
class RstMutexLock {
public:
    explicit RstMutexLock(RstHandle& handle) : handle_(&handle) {}
    ~RstMutexLock() { handle_->unlock(); }
    RstMutexLock(const RstMutexLock&) = delete;
    RstMutexLock& operator=(const RstMutexLock&) = delete;

private:
    RstHandle* handle_;
};
