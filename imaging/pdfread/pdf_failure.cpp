/*
 * Throws the reader's failures, with the flag telling soft from hard.
 */
#include "imaging/pdfread/pdf_failure.h"

void pdf_fail(int code) {
    throw PdfFailure{code, false};
}

void pdf_fail_hard(int code) {
    throw PdfFailure{code, true};
}
