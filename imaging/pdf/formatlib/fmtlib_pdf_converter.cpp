// The converter's states: 0 ready, 1 file started, 3 page started, 6 page
// data, 7 input ended (last image to close), 5 page end objects, 4 page
// complete, 2 file end objects. Within 6 the substatus is the image state
// (0 none open, 1 header written, 2 last piece written); within 2 and 5 it
// is the index of the current step.
#include "imaging/pdf/formatlib/fmtlib_pdf_converter.h"

#include <cstdlib>
#include <cstring>

#include "imaging/pdf/formatlib/fmtlib_pdf_trace.h"

namespace {

using Step = int (*)(FMTLIBPdfMakerParam*, FMTLIBPdfBuf*);

// Each step appends to the output, so this is also the order in the file; PDF wants the
// cross-reference table behind the objects it lists and the trailer after the table.
constexpr Step kFileEndSteps[] = {
    FmtLibPdfMakerFileForm,    FmtLibPdfMakerFileCatalog,   FmtLibPdfMakerFileAppeaData,
    FmtLibPdfMakerFileN0,      FmtLibPdfMakerFileN2,        FmtLibPdfMakerFileSecondLv,
    FmtLibPdfMakerFileTopLv,   FmtLibPdfMakerFileAnnot,     FmtLibPdfMakerFilePages,
    FmtLibPdfMakerFileEncrypt, FmtLibPdfMakerFileSignature, FmtLibPdfMakerFileXref,
    FmtLibPdfMakerFileTrailer,
};
constexpr int kFileEndCount = sizeof kFileEndSteps / sizeof kFileEndSteps[0];

using PageStep = int (*)(FMTLIBPdfMakerParam*, FMTLIBPdfBuf*, int32_t, int32_t, int32_t, int32_t);
constexpr PageStep kPageEndSteps[] = {FmtLibPdfMakerPageContent, FmtLibPdfMakerPagePage};
// Must equal the number of entries in kPageEndSteps, because ConvertData uses each substatus below
// it as an index there.
constexpr int kPageEndCount = 2;

uint32_t status_error(const char* who, int status) {
    FmtLibPdfTrace("%s() Status error(status = %d).\n", who, status);
    return FMTLIB_PDF_ERR_SEQUENCE;
}

void empty_buffer(FMTLIBPdfParam* t) {
    t->pbuf.used = 0;
}

// Lends the task's own buffer without copying or emptying it, so the bytes stay in place until the
// next GetProcessData gives the buffer free for new output. The size is added to page_bytes here,
// and PageEnd returns that total.
uint32_t hand_out(FMTLIBPdfParam* t, uint8_t** data, int32_t* size) {
    *data = t->pbuf.pBuf;
    *size = t->pbuf.used;
    t->page_bytes += t->pbuf.used;
    if (t->page_bytes > INT32_MAX) {
        FmtLibPdfTrace("FmtLibPdfCvtPutOutbuf() Page size error(Page size = %lld).\n",
                       (long long)t->page_bytes);
        FmtLibPdfTrace("FmtLibPdfCvtPutOutbuf() Page size error(Max size = %d).\n", INT32_MAX);
        return FMTLIB_PDF_ERR_PARAMETER;
    }
    return FMTLIB_PDF_OUTPUT;
}

// One piece of image data (or what is left of one), as much as the buffer takes.
int write_piece(FMTLIBPdfParam* t) {
    const int32_t n = FmtLibPdfMakerImageDataFits(&t->maker, &t->pbuf, t->pending_size);
    if (n <= 0) {
        FmtLibPdfTrace("FmtLibPdfCvtBusy() Image size error(size = %d).\n", t->pending_size);
        return -4;
    }
    int r = FmtLibPdfMakerImageData(&t->maker, &t->pbuf, t->pending, n);
    if (r < 0) {
        return r;
    }
    t->pending += n;
    t->pending_size -= n;
    if (t->pending_size == 0) {
        t->pending = nullptr;
        if (t->pending_last) {
            t->substatus = 2;
        }
    }
    return 0;
}

// One conversion step of status 6: 1 when the parser needs input, else 0
// (output to hand out) or a negative code.
int convert_step(FMTLIBPdfParam* t) {
    // The rest of a piece goes out first: asking the parser now would replace pending and lose
    // those bytes.
    if (t->pending) {
        return write_piece(t);
    }
    FMTLIBPdfImageParam image{};
    const uint8_t* data = nullptr;
    int32_t size = 0;
    int r = FmtLibPdfParserGetImage(&t->parser, &image, &data, &size);
    if (r < 0) {
        return r;
    }
    switch (r) {
    case FMTLIB_PARSER_NEED_DATA:
        return 1;
    case FMTLIB_PARSER_IMAGE:
        // An image's trailer waits until the next image turns up and then goes into the same
        // buffer as that one's header. The last image has no successor, so its trailer is left to
        // state 7.
        if (t->substatus == 2) {
            int k = FmtLibPdfMakerImageTrailer(&t->maker, &t->pbuf);
            if (k < 0) {
                return k;
            }
            t->substatus = 0;
        }
        if (t->substatus != 0) {
            FmtLibPdfTrace("FmtLibPdfCvtBusy() Status error(substatus = %d).\n", t->substatus);
            return -2;
        }
        r = FmtLibPdfMakerImageHeader(&t->maker, &t->pbuf, &image);
        if (r < 0) {
            return r;
        }
        t->substatus = 1;
        return 0;
    case FMTLIB_PARSER_PIECE:
    case FMTLIB_PARSER_LAST_PIECE:
        if (t->substatus != 1) {
            FmtLibPdfTrace("FmtLibPdfCvtBusy() Status error(substatus = %d).\n", t->substatus);
            return -2;
        }
        if (size < 1) {
            FmtLibPdfTrace("FmtLibPdfCvtBusy() Image size error(size = %d).\n", size);
            return -3;
        }
        t->pending = data;
        t->pending_size = size;
        t->pending_last = r == FMTLIB_PARSER_LAST_PIECE;
        return write_piece(t);
    default:
        FmtLibPdfTrace("FmtLibPdfCvtBus() FmtLibPdfParserGetImage Result error(result = %d).\n", r);
        return -5;
    }
}

} // namespace

// Meant for negative codes only. Callers test r < 0 first, since 0 would reach the default branch
// and come back as an internal error.
uint32_t FmtLibPdfCvtError(int code) {
    switch (code) {
    case -1:
        return FMTLIB_PDF_ERR_MEMORY;
    case -2:
        return FMTLIB_PDF_ERR_SEQUENCE;
    case -4:
    case -12:
        return FMTLIB_PDF_ERR_OUTPUT;
    case -10:
        return FMTLIB_PDF_ERR_FILE;
    case -11:
        return FMTLIB_PDF_ERR_FILE_MEMORY;
    case -3:
    case -13:
    case -14:
    case -15:
    case -16:
    case -17:
    case -18:
    case -19:
    case -20:
    case -22:
    case -23:
        return FMTLIB_PDF_ERR_PARAMETER;
    case -5:
        return FMTLIB_PDF_ERR_INTERNAL;
    case -6:
        return FMTLIB_PDF_ERR_IMS_WORD;
    case -7:
        return FMTLIB_PDF_ERR_IMS_HEADER;
    case -8:
        return FMTLIB_PDF_ERR_IMS_OBJECT;
    case -9:
        return FMTLIB_PDF_ERR_IMS_COUNT;
    case -21:
        return FMTLIB_PDF_ERR_SIGNING;
    case -24:
        return FMTLIB_PDF_ERR_24;
    default:
        FmtLibPdfTrace("FmtLibPdfCvtError() Unknown error(error_num = %d).\n", code);
        return FMTLIB_PDF_ERR_INTERNAL;
    }
}

uint32_t FmtLibPdfCvtTaskInit(FMTLIBPdfParam** task, uint16_t max_pages) {
    if (!task) {
        FmtLibPdfTrace("FmtLibPdfCvtTaskInit() : Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    auto* t = static_cast<FMTLIBPdfParam*>(std::calloc(1, sizeof(FMTLIBPdfParam)));
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtTaskInit() : malloc() error(FMTLIBPdfParam).\n");
        return FMTLIB_PDF_ERR_MEMORY;
    }
    t->pbuf.pBuf = static_cast<uint8_t*>(std::calloc(1, kFmtLibPdfOutputSize));
    if (!t->pbuf.pBuf) {
        FmtLibPdfTrace("FmtLibPdfCvtTaskInit() : malloc() error(Output Buffer).\n");
        std::free(t);
        return FMTLIB_PDF_ERR_MEMORY;
    }
    t->pbuf.size = kFmtLibPdfOutputSize;
    int r = FmtLibPdfParserInit(&t->parser);
    if (r == 0) {
        r = FmtLibPdfMakerInit(&t->maker, max_pages);
        // A maker whose start failed is still ended, and further down the parser is ended even if
        // its own start failed, so both End functions have to cope with a partly set up record.
        if (r < 0) {
            FmtLibPdfMakerEnd(&t->maker);
        }
    }
    if (r < 0) {
        FmtLibPdfParserEnd(&t->parser);
        std::free(t->pbuf.pBuf);
        std::free(t);
        return FmtLibPdfCvtError(r);
    }
    *task = t;
    return 0;
}

uint32_t FmtLibPdfCvtTaskInit2(FMTLIBPdfParam* t, const char* folder, int number) {
    if (!t || !folder) {
        FmtLibPdfTrace("FmtLibPdfCvtTaskInit2() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 0) {
        return status_error("FmtLibPdfCvtTaskInit2", t->status);
    }
    int r = FmtLibPdfMakerInit2(&t->maker, number, folder);
    return r < 0 ? FmtLibPdfCvtError(r) : 0;
}

uint32_t FmtLibPdfCvtTaskEnd(FMTLIBPdfParam* t) {
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtTaskEnd() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    // Both records lie inside t, so they are ended before the memory is freed. If both report a
    // failure, the maker's code is the one returned.
    int r = FmtLibPdfMakerEnd(&t->maker);
    int p = FmtLibPdfParserEnd(&t->parser);
    std::free(t->pbuf.pBuf);
    std::free(t);
    // The record is gone whatever the ends reported: a kept record would only
    // leak, since nothing can end it a second time.
    return r < 0 ? FmtLibPdfCvtError(r) : p < 0 ? FmtLibPdfCvtError(p) : 0;
}

uint32_t FmtLibPdfCvtFileInit(FMTLIBPdfParam* t, const FMTLIBPdfFileParam* file) {
    if (!t || !file) {
        FmtLibPdfTrace("FmtLibPdfCvtFileInit() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 0) {
        return status_error("FmtLibPdfCvtFileInit", t->status);
    }
    empty_buffer(t);
    std::memset(t->pbuf.pBuf, 0, size_t(t->pbuf.size));
    t->page_bytes = 0;
    uint8_t version[2] = {1, 3};
    // Each call in this chain runs only while r is not negative, so the first failure skips the
    // rest and keeps its code. Status is then still 0 and the buffer empty, which lets FileInit be
    // called again.
    int r = FmtLibPdfMakerInitParam(&t->maker);
    r = r < 0 ? r : FmtLibPdfMakerSetParam(&t->maker, file, version);
    r = r < 0 ? r : FmtLibPdfMakerFileHeader(&t->maker, &t->pbuf, version);
    r = r < 0 ? r : FmtLibPdfMakerFileInfo(&t->maker, &t->pbuf, file->creator, nullptr);
    if (r < 0) {
        empty_buffer(t);
        return FmtLibPdfCvtError(r);
    }
    // The header and info bytes stay in the buffer. PageInit and the first GetProcessData leave
    // them there, and the first ConvertData of the first page hands them out.
    t->status = 1;
    t->substatus = 0;
    return 0;
}

uint32_t FmtLibPdfCvtPageInit(FMTLIBPdfParam* t, int32_t* input_buffer_size,
                              const FMTLIBPdfInputParam* input, const FMTLIBPdfPageParam* page) {
    if (!t || !input_buffer_size || !input || !page) {
        FmtLibPdfTrace("FmtLibPdfCvtPageInit() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 1 && t->status != 4) {
        return status_error("FmtLibPdfCvtPageInit", t->status);
    }
    int r = FmtLibPdfParserInitParam(&t->parser);
    r = r < 0 ? r : FmtLibPdfMakerPageParam(&t->maker);
    r = r < 0 ? r : FmtLibPdfParserSetParam(&t->parser, input);
    r = r < 0 ? r : FmtLibPdfMakerSetPageParam(&t->maker, page);
    r = r < 0 ? r : FmtLibPdfParserGetInbufSize(&t->parser, input_buffer_size);
    if (r < 0) {
        return FmtLibPdfCvtError(r);
    }
    // Reached only when all five calls have succeeded, so a failed PageInit leaves the status as
    // it was. Clearing pending drops any pointer into the data of an earlier page.
    t->pending = nullptr;
    t->pending_size = 0;
    t->page_bytes = 0;
    t->status = 3;
    t->substatus = 0;
    return 0;
}

// A call here means that the caller has finished with the last output, which is why the buffer can
// be emptied. It also starts the next phase where one is due: 3 becomes 6, and 7 becomes 5. In
// state 3 the buffer is kept, as it may hold the file header.
uint32_t FmtLibPdfCvtGetProcessData(FMTLIBPdfParam* t) {
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtGetProcessData() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    switch (t->status) {
    case 3:
        t->status = 6;
        t->substatus = 0;
        break;
    case 7:
        // The output of state 7, the trailer of the last image, counts as taken now; substatus 0
        // selects the first page end step.
        t->status = 5;
        t->substatus = 0;
        empty_buffer(t);
        break;
    case 2:
    case 5:
    case 6:
        empty_buffer(t);
        break;
    default:
        return status_error("FmtLibPdfCvtGetProcessData", t->status);
    }
    return FMTLIB_PDF_CONVERT;
}

uint32_t FmtLibPdfCvtPutOriginalData(FMTLIBPdfParam* t, const uint8_t* data, int32_t size) {
    if (!t || !data || size <= 0) {
        FmtLibPdfTrace("FmtLibPdfCvtPutOriginalData() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 6) {
        return status_error("FmtLibPdfCvtPutOriginalData", t->status);
    }
    int r = FmtLibPdfParserSetData(&t->parser, data, size);
    return r < 0 ? FmtLibPdfCvtError(r) : FMTLIB_PDF_CONVERT;
}

uint32_t FmtLibPdfCvtConvertData(FMTLIBPdfParam* t, uint8_t** data, int32_t* size) {
    if (!t || !data || !size) {
        FmtLibPdfTrace("FmtLibPdfCvtConvertData() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 2 && t->status < 5) {
        return status_error("FmtLibPdfCvtConvertData", t->status);
    }
    if (t->pbuf.used > 0) {
        if (t->status == 6 || t->substatus == 0) {
            // The same bytes again: the caller has not taken them yet.
            t->page_bytes -= t->pbuf.used;
            return hand_out(t, data, size);
        }
        // In states 2 and 5 a finished step has raised substatus, so a second call without
        // GetProcessData in between ends here.
        return FMTLIB_PDF_ERR_PARAMETER;
    }
    int r = 0;
    switch (t->status) {
    case 2:
        if (t->substatus >= kFileEndCount) {
            t->status = 0;
            t->substatus = 0;
            return FMTLIB_PDF_DONE;
        }
        r = kFileEndSteps[t->substatus](&t->maker, &t->pbuf);
        // A result of 0 finishes the step. A positive one keeps substatus, so the same step runs
        // again at the next call, after GetProcessData has emptied the buffer.
        if (r == 0) {
            ++t->substatus;
        }
        break;
    case 5: {
        if (t->substatus >= kPageEndCount) {
            return FMTLIB_PDF_PAGE_ENDED;
        }
        int32_t size2[2] = {0, 0}, res[2] = {0, 0};
        r = FmtLibPdfParserGetPageParam(&t->parser, size2, res);
        r = r < 0 ? r
                  : kPageEndSteps[t->substatus](&t->maker, &t->pbuf, size2[0], size2[1], res[0],
                                                res[1]);
        if (r == 0) {
            ++t->substatus;
        }
        break;
    }
    case 6:
        r = convert_step(t);
        // The buffer is still empty at this point, so there is nothing to hand out; the caller
        // goes on with PutOriginalData or BufferEnd.
        if (r == 1) {
            return FMTLIB_PDF_NEED_INPUT;
        }
        break;
    default:
        r = FmtLibPdfMakerImageTrailer(&t->maker, &t->pbuf);
        break;
    }
    if (r < 0) {
        return FmtLibPdfCvtError(r);
    }
    return hand_out(t, data, size);
}

uint32_t FmtLibPdfCvtBufferEnd(FMTLIBPdfParam* t) {
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtBufferEnd() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 6) {
        return status_error("FmtLibPdfCvtBufferEnd", t->status);
    }
    // Substatus 0 means that no image is open, and state 7 would then write a trailer without a
    // header before it.
    if (t->substatus != 1 && t->substatus != 2) {
        FmtLibPdfTrace("FmtLibPdfCvtBufferEnd() Status error(substatus = %d).\n", t->substatus);
        return FMTLIB_PDF_ERR_SEQUENCE;
    }
    t->status = 7;
    t->substatus = 0;
    return FMTLIB_PDF_CONVERT;
}

// hand_out reports an error once the total passes INT32_MAX, so for a page whose outputs all
// succeeded the cast to int32_t keeps the value.
uint32_t FmtLibPdfCvtPageEnd(FMTLIBPdfParam* t, int32_t* page_size) {
    if (!t || !page_size) {
        FmtLibPdfTrace("FmtLibPdfCvtPageEnd() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    if (t->status != 5) {
        return status_error("FmtLibPdfCvtPageEnd", t->status);
    }
    *page_size = int32_t(t->page_bytes);
    t->status = 4;
    t->substatus = 0;
    return 0;
}

uint32_t FmtLibPdfCvtFileEnd(FMTLIBPdfParam* t) {
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtFileEnd() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    // State 4 requires at least one completed page; a file that has only been started, in state 1,
    // is refused.
    if (t->status != 4) {
        return status_error("FmtLibPdfCvtFileEnd", t->status);
    }
    t->status = 2;
    t->substatus = 0;
    return FMTLIB_PDF_CONVERT;
}

// Accepts any state and drops unfinished output, after which the task can take another FileInit.
// The record and its buffer stay allocated, and FmtLibPdfCvtTaskEnd is what frees them.
uint32_t FmtLibPdfCvtCancel(FMTLIBPdfParam* t) {
    if (!t) {
        FmtLibPdfTrace("FmtLibPdfCvtCancel() Invalid argument.\n");
        return FMTLIB_PDF_ERR_ARGUMENT;
    }
    t->status = 0;
    t->substatus = 0;
    t->pending = nullptr;
    t->pending_size = 0;
    empty_buffer(t);
    FmtLibPdfParserInitParam(&t->parser);
    FmtLibPdfMakerInitParam(&t->maker);
    return 0;
}
