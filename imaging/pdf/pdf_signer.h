// Where the PDF writer finds the maker of signed documents. Signing stands on
// the certificate stores and the CryptoAPI stand-in (platform code), so the
// writer does not link it: the signing path (target rst_pdf_signed: the
// format library's document manager and its page writers) installs itself
// here when a program links it, and a program that never signs links none
// of it. The writer's entry points send a document whose information asks
// for a signature here; without a signer they refuse it.
#pragma once

#include "imaging/pdf/pdf_info.h"
#include "imaging/pdf/write_pdf_option.h"

class OutputStorage;
class RstRoot;
class RstWrite;
class RstMRCCanvas;
class RstWritePDFManager;

struct RstPDFSigner {
    // RstWritePDFManager::create for a signed document.
    RstWritePDFManager* (*create_manager)(OutputStorage* storage, const RstPDFInfo* info);
    // RstWritePDF::create over a signed document's manager.
    RstWrite* (*create_page)(RstRoot* input, RstWritePDFManager* manager,
                             const RstWritePDFOption* option);
    // RstWritePDFMRC::create over a signed document's manager; takes the
    // canvas over whatever the answer.
    RstWrite* (*create_mrc_page)(RstMRCCanvas* canvas, RstWritePDFManager* manager,
                                 const RstWritePDFKuqOption* option);
};

// Installed by the signing path at static initialisation.
void rst_set_pdf_signer(const RstPDFSigner* signer);
// The signer installed, or null (reported RST_E_UNSUPPORTED with `where`)
// when the program does not link the signing path.
const RstPDFSigner* rst_pdf_signer(const char* where);
