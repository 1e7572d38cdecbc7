// The signing path, installed into the PDF writer (pdf_signer.h) when a
// program links it: the format library's document manager and its two page
// writers.
#include "imaging/pdf/pdf_signer.h"
#include "imaging/pdf/write_pdf_fmt.h"
#include "imaging/pdf/write_pdf_fmt_manager.h"
#include "imaging/pdf/write_pdf_mrc_fmt.h"

namespace {

RstWritePDFManager* create_manager(OutputStorage* storage, const RstPDFInfo* info) {
    return RstWritePDFFmtManager::create(storage, info);
}

constexpr RstPDFSigner kSigner{&create_manager, &RstWritePDFFmt::create,
                               &RstWritePDFMRCFmt::create};

} // namespace

// Named by the target's link option, so that every program that links the
// signing path installs it.
extern const int rst_pdf_signer_hook;
const int rst_pdf_signer_hook = (rst_set_pdf_signer(&kSigner), 1);
