// The interface functions: their own argument checks, then the converter.
#include "imaging/pdf/formatlib/fmtlib_pdf.h"

#include "imaging/pdf/formatlib/fmtlib_pdf_converter.h"
#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

// Traces which entry point refused the call and hands back the argument error, so each check can
// log and fail in one return statement. The name goes through %s and must be a terminated string.
uint32_t invalid(const char* who) {
    FmtLibPdfTrace("%s() Invalid argument.\n", who);
    return FMTLIB_PDF_ERR_ARGUMENT;
}

} // namespace

// The task is reached through param, so param is tested first; the short-circuit keeps a null
// param from being dereferenced. max_pages goes on without a range check here.
uint32_t FmtLibPdfTaskInit(int, FMTLIBPdfTaskInitParam* param) {
    if (!param || !param->task) {
        return invalid("FmtLibPdfTaskInit");
    }
    return FmtLibPdfCvtTaskInit(param->task, param->max_pages);
}

// Here the leading int is used, unlike in the other entry points, which leave it unnamed. The
// converter takes it last, after the folder.
uint32_t FmtLibPdfTaskInit2(int task_no, FMTLIBPdfParam* task, const char* folder) {
    if (!task || !folder) {
        return invalid("FmtLibPdfTaskInit2");
    }
    return FmtLibPdfCvtTaskInit2(task, folder, task_no);
}

uint32_t FmtLibPdfTaskEnd(int, FMTLIBPdfParam* task) {
    if (!task) {
        return invalid("FmtLibPdfTaskEnd");
    }
    return FmtLibPdfCvtTaskEnd(task);
}

uint32_t FmtLibPdfFileInit(int, FMTLIBPdfParam* task, const FMTLIBPdfFileParam* file) {
    if (!task || !file) {
        return invalid("FmtLibPdfFileInit");
    }
    return FmtLibPdfCvtFileInit(task, file);
}

// data and size must be non-null even though only the task is handed on.
uint32_t FmtLibPdfFileEnd(int, FMTLIBPdfParam* task, uint8_t** data, int32_t* size) {
    if (!task || !data || !size) {
        return invalid("FmtLibPdfFileEnd");
    }
    return FmtLibPdfCvtFileEnd(task);
}

uint32_t FmtLibPdfPageInit(int, FMTLIBPdfParam* task, const FMTLIBPdfPageInfo* page,
                           int32_t* input_buffer_size, uint8_t** data, int32_t* size) {
    if (!task || !page || !input_buffer_size || !data || !size) {
        return invalid("FmtLibPdfPageInit");
    }
    // Filled by position: the four values after rotate are all int32_t, so swapping two of them
    // would still compile and silently give a wrong page.
    const FMTLIBPdfPageParam in{page->rotate, page->media_width, page->media_height, page->offset_x,
                                page->offset_y};
    // Also positional, so this order has to follow the member order of FMTLIBPdfInputParam.
    const FMTLIBPdfInputParam input{
        page->data_type,  page->image_size,         page->width,
        page->height,     page->ComponentsPerPixel, page->BitsPerComponent,
        page->ColorSpace, page->compression,        page->res_x,
        page->res_y};
    // Both records are locals, so the pointers passed here are valid only until this call returns.
    return FmtLibPdfCvtPageInit(task, input_buffer_size, &input, &in);
}

uint32_t FmtLibPdfPageEnd(int, FMTLIBPdfParam* task, uint8_t** data, int32_t* size,
                          int32_t* page_size) {
    if (!task || !data || !size || !page_size) {
        return invalid("FmtLibPdfPageEnd");
    }
    return FmtLibPdfCvtPageEnd(task, page_size);
}

uint32_t FmtLibPdfGetProcessData(int, FMTLIBPdfParam* task, int32_t* input_size, uint8_t** data,
                                 int32_t* size) {
    if (!task || !input_size || !data || !size) {
        return invalid("FmtLibPdfGetProcessData");
    }
    return FmtLibPdfCvtGetProcessData(task);
}

// An empty chunk is an argument error, not a no-op: a chunk_size of 0 or -1 is refused, 1 is
// accepted.
uint32_t FmtLibPdfPutOriginalData(int, FMTLIBPdfParam* task, const uint8_t* chunk,
                                  int32_t chunk_size, uint8_t** data, int32_t* size) {
    if (!task || !chunk || chunk_size <= 0 || !data || !size) {
        return invalid("FmtLibPdfPutOriginalData");
    }
    return FmtLibPdfCvtPutOriginalData(task, chunk, chunk_size);
}

// data and size are passed on to the converter here; input_size is only checked for null.
uint32_t FmtLibPdfConvertData(int, FMTLIBPdfParam* task, int32_t* input_size, uint8_t** data,
                              int32_t* size) {
    if (!task || !input_size || !data || !size) {
        return invalid("FmtLibPdfConvertData");
    }
    return FmtLibPdfCvtConvertData(task, data, size);
}

uint32_t FmtLibPdfBufferEnd(int, FMTLIBPdfParam* task, uint8_t** data, int32_t* size) {
    if (!task || !data || !size) {
        return invalid("FmtLibPdfBufferEnd");
    }
    return FmtLibPdfCvtBufferEnd(task);
}

uint32_t FmtLibPdfCancel(int, FMTLIBPdfParam* task) {
    if (!task) {
        return invalid("FmtLibPdfCancel");
    }
    return FmtLibPdfCvtCancel(task);
}
