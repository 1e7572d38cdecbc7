#include "imaging/pdf/write_pdf_option.h"

RstWritePDFKuqOption::RstWritePDFKuqOption(const RstWritePDFKuqOption& source)
    : RstWritePDFOptionCore(200, false, 0, 0, 0, 0, 0) {
    RstWritePDFOptionCore::operator=(source);
    // The table set and coded colour type go by the JPEG option's own
    // assignment; the numbers after it are copied one by one.
    jpeg.RstJPEGOption::operator=(source.jpeg);
    jpeg.quality = source.jpeg.quality;
    jpeg.sampling = source.jpeg.sampling;
    jpeg.chroma_filter = source.jpeg.chroma_filter;
    jpeg.divisor = source.jpeg.divisor;
}
