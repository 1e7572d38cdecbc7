// Small polymorphic bases: format header records, multi-page managers,
// coding options, and the reduced fraction of resolutions and ratios.
#pragma once

#include <cstdint>
#include <utility>

#include "imaging/core/counted_ptr.h"

class OutputStorage;

// Base of every format's own header record (BMP, TIFF, JPEG, JBIG, ...).
class RstPrivateHeader {
public:
    virtual ~RstPrivateHeader() = default;
    // Deletes a record through a pointer that may be null.
    static void release(RstPrivateHeader* header) { delete header; }
};

// Single owner of a private header record.
using RstPrivateHeaderPtr = RstOwnerPtr<RstPrivateHeader>;

// Base of the multi-page document managers (TIFF, PDF, Vmz). The storage the
// document goes to is not owned.
//
// A page that fails part-way must not spoil the pages before it: a manager
// whose format can take a page out again (the TIFF chain ends at the last
// complete page) counts only the complete pages; where a failure leaves the
// document unable to be closed at its last complete page, the manager records
// it, and release() hands it back so that the owner removes the file.
class RstWriteMultiPageManager {
public:
    explicit RstWriteMultiPageManager(OutputStorage* storage) : storage_(storage) {}
    virtual ~RstWriteMultiPageManager() = default;
    // Ends the document and deletes the manager. Returns 1 when the document
    // was closed at its last complete page, else the recorded failure. A
    // manager whose document needs a last step (the TIFF manager ends its
    // chain of directories) overrides finish(). Never throws.
    static int release(RstWriteMultiPageManager* manager) {
        if (!manager) {
            return 1;
        }
        manager->finish();
        int status = manager->failure_;
        delete manager;
        return status;
    }
    OutputStorage* storage() const { return storage_; }
    // Pages a reader finds once the document is ended.
    uint32_t pages_kept() const { return pages_kept_; }
    // 1, or the failure that keeps the document from being closed.
    int failure() const { return failure_; }

protected:
    virtual void finish() {}
    void count_kept_page() { ++pages_kept_; }
    // The first failure that leaves the document unable to be closed at its
    // last complete page; later ones change nothing.
    void record_failure(int code) {
        if (failure_ > 0) {
            failure_ = code < 1 ? code : 0;
        }
    }

private:
    OutputStorage* storage_;
    uint32_t pages_kept_ = 0;
    int failure_ = 1;
};

// Encode types: what a coding option asks an encoder to produce. The values
// are the encoding forms of RstHeader.
enum RstEncodeType : int {
    RST_ENCODE_NONE = 0,
    RST_ENCODE_MH = 1,
    RST_ENCODE_MR = 2,
    RST_ENCODE_MMR = 3,
    RST_ENCODE_JPEG = 4,
    RST_ENCODE_JBIG_T85 = 6,
    RST_ENCODE_JBIG_T43 = 7,
    RST_ENCODE_SUNRAS = 9,
    RST_ENCODE_PACKBITS = 10,
    RST_ENCODE_GIF_LZW = 11,
    RST_ENCODE_TIFF_LZW = 12,
    RST_ENCODE_PNG = 13,
    RST_ENCODE_BMP_RLE = 14,
    RST_ENCODE_RLE_BILEVEL = 15,
    RST_ENCODE_RLE_NBIT = 16,
    RST_ENCODE_EDMICS_RLC = 21,
    RST_ENCODE_VMZ_MRC = 22,
};

// Base of the coding options passed to encoders and writers.
class RstCodingOption {
public:
    virtual ~RstCodingOption() = default;
    virtual int kind() const = 0;
    // A new copy owned by the caller, or null after reporting -1.
    virtual RstCodingOption* clone() const = 0;
};

// Numerator and denominator of TIFF RATIONAL values and scale ratios.
struct RstRational {
    uint32_t numerator = 0;
    uint32_t denominator = 0;

    RstRational() = default;
    RstRational(uint32_t n, uint32_t d) : numerator(n), denominator(d) {}

    // 0/x becomes 0/1, n/0 becomes 1/0, otherwise both are divided by their
    // greatest common divisor.
    void reduce();
};

inline bool operator==(const RstRational& a, const RstRational& b) {
    return a.numerator == b.numerator && a.denominator == b.denominator;
}
