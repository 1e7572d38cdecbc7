// The PDF format library: coded page images (JPEG, MH, MMR, or the IMS
// stream of a mixed-raster page) into a PDF file, with an optional signature
// and password or public-key encryption. The library never touches the
// output file: the caller hands in coded data in chunks and takes the PDF
// bytes out of the task's fixed output buffer between calls.
//
// A whole document: FmtLibPdfTaskInit, FmtLibPdfTaskInit2, FmtLibPdfFileInit;
// per page FmtLibPdfPageInit, FmtLibPdfGetProcessData, then by the last
// result: 4 FmtLibPdfConvertData; 2 write the bytes away, then
// FmtLibPdfGetProcessData; 1 FmtLibPdfPutOriginalData with the next chunk (at
// most the input buffer size) or FmtLibPdfBufferEnd at the end of the input;
// 16 FmtLibPdfPageEnd. Then FmtLibPdfFileEnd and the same loop until 0, and
// FmtLibPdfTaskEnd (or FmtLibPdfCancel after a failure).
//
// Every function takes a task number first; every pointer shown must be
// given. The results are the codes of fmtlib_pdf_records.h.
#pragma once

#include <cstdint>

#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"

uint32_t FmtLibPdfTaskInit(int task_no, FMTLIBPdfTaskInitParam* param);
// The work folder for temporary files ("" for none) and the number that
// names them.
uint32_t FmtLibPdfTaskInit2(int task_no, FMTLIBPdfParam* task, const char* folder);
uint32_t FmtLibPdfTaskEnd(int task_no, FMTLIBPdfParam* task);
uint32_t FmtLibPdfFileInit(int task_no, FMTLIBPdfParam* task, const FMTLIBPdfFileParam* file);
uint32_t FmtLibPdfFileEnd(int task_no, FMTLIBPdfParam* task, uint8_t** data, int32_t* size);
uint32_t FmtLibPdfPageInit(int task_no, FMTLIBPdfParam* task, const FMTLIBPdfPageInfo* page,
                           int32_t* input_buffer_size, uint8_t** data, int32_t* size);
uint32_t FmtLibPdfPageEnd(int task_no, FMTLIBPdfParam* task, uint8_t** data, int32_t* size,
                          int32_t* page_size);
uint32_t FmtLibPdfGetProcessData(int task_no, FMTLIBPdfParam* task, int32_t* input_size,
                                 uint8_t** data, int32_t* size);
uint32_t FmtLibPdfPutOriginalData(int task_no, FMTLIBPdfParam* task, const uint8_t* chunk,
                                  int32_t chunk_size, uint8_t** data, int32_t* size);
uint32_t FmtLibPdfConvertData(int task_no, FMTLIBPdfParam* task, int32_t* input_size,
                              uint8_t** data, int32_t* size);
uint32_t FmtLibPdfBufferEnd(int task_no, FMTLIBPdfParam* task, uint8_t** data, int32_t* size);
uint32_t FmtLibPdfCancel(int task_no, FMTLIBPdfParam* task);
