// The converter behind the interface: the task record and its state
// machine (statuses 0 to 7, see fmtlib_pdf_converter.cpp).
#pragma once

#include <cstdint>

#include "imaging/pdf/formatlib/fmtlib_pdf_maker.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_parser.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_records.h"

struct FMTLIBPdfParam {
    uint8_t status;
    uint8_t substatus;
    int64_t page_bytes;
    FMTLIBPdfBuf pbuf;
    FMTLIBPdfParserParam parser;
    FMTLIBPdfMakerParam maker;
    // The rest of a piece of image data that the buffer could not take whole.
    const uint8_t* pending;
    int32_t pending_size;
    bool pending_last;
};

// Internal codes to interface results.
uint32_t FmtLibPdfCvtError(int code);

uint32_t FmtLibPdfCvtTaskInit(FMTLIBPdfParam** task, uint16_t max_pages);
uint32_t FmtLibPdfCvtTaskInit2(FMTLIBPdfParam* task, const char* folder, int number);
uint32_t FmtLibPdfCvtTaskEnd(FMTLIBPdfParam* task);
uint32_t FmtLibPdfCvtFileInit(FMTLIBPdfParam* task, const FMTLIBPdfFileParam* file);
uint32_t FmtLibPdfCvtFileEnd(FMTLIBPdfParam* task);
uint32_t FmtLibPdfCvtPageInit(FMTLIBPdfParam* task, int32_t* input_buffer_size,
                              const FMTLIBPdfInputParam* input, const FMTLIBPdfPageParam* page);
uint32_t FmtLibPdfCvtPageEnd(FMTLIBPdfParam* task, int32_t* page_size);
uint32_t FmtLibPdfCvtGetProcessData(FMTLIBPdfParam* task);
uint32_t FmtLibPdfCvtPutOriginalData(FMTLIBPdfParam* task, const uint8_t* data, int32_t size);
uint32_t FmtLibPdfCvtConvertData(FMTLIBPdfParam* task, uint8_t** data, int32_t* size);
uint32_t FmtLibPdfCvtBufferEnd(FMTLIBPdfParam* task);
uint32_t FmtLibPdfCvtCancel(FMTLIBPdfParam* task);
