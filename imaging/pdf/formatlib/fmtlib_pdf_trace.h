// The format library's trace: while bit 0 of the log switch is set, each
// failure writes "<$FMTL_PDF$>" and its message to the standard error stream,
// flushed before and after.
#pragma once

#include <cstdint>

extern uint8_t g_fmtlib_pdf_log;

void FmtLibPdfTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
