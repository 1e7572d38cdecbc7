#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

#include <cstdarg>
#include <cstdio>

uint8_t g_fmtlib_pdf_log = 1;

void FmtLibPdfTrace(const char* format, ...) {
    if (!(g_fmtlib_pdf_log & 1)) {
        return;
    }
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // One write for the prefix and the message, so that lines of two tasks
    // on two threads do not interleave.
    std::fflush(stderr);
    std::fprintf(stderr, "<$FMTL_PDF$>%s", line);
    std::fflush(stderr);
}
