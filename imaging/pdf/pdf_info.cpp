/*
 * Copies optional signing settings; a null source leaves signing off.
 */
#include "imaging/pdf/pdf_info.h"

RstPDFInfo::RstPDFInfo(const RstWritePDFSigOption* source) {
    if (source) {
        signature = *source;
        signature.enabled = true;
    }
}
