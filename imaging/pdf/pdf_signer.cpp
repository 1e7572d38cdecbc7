/*
 * Holds one process-wide signer pointer in an atomic; setting replaces it without taking
 * ownership, and a lookup that finds null reports before returning null.
 */
#include "imaging/pdf/pdf_signer.h"

#include <atomic>

#include "imaging/core/status.h"

namespace {

std::atomic<const RstPDFSigner*> g_signer{nullptr};

} // namespace

void rst_set_pdf_signer(const RstPDFSigner* signer) {
    g_signer.store(signer);
}

const RstPDFSigner* rst_pdf_signer(const char* where) {
    const RstPDFSigner* signer = g_signer.load();
    if (!signer) {
        rst_report(RST_E_UNSUPPORTED, where);
    }
    return signer;
}
