/*
 * Supplies the JFIF writer for the shared one-file-per-page steps, passing on the page's
 * resolution with a fixed quality and full-resolution chroma.
 */
#include "common/savers/page_saver.h"
#include "imaging/jpeg/write_jpeg.h"

namespace {

// 4:4:4: every chroma component at full resolution.
constexpr uint32_t kSampling444 = 0x11101110;
constexpr int32_t kQuality = 75;

} // namespace

RstRoot* CJpegPageSaver::CreateWriter(RstRead* reader, OutputStorage* storage) {
    RstWriteJPEGOption option(XResolution(), YResolution(), kQuality, kSampling444);
    return RstWriteJFIF::create(reader, storage, &option, 0);
}
