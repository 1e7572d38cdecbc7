/*
 * Makes the BMP writer over the reader, with the saver's resolutions.
 */
#include "common/savers/page_saver.h"
#include "imaging/color/write_bmp.h"

RstRoot* CBmpPageSaver::CreateWriter(RstRead* reader, OutputStorage* storage) {
    return RstWriteBMP::create(reader, storage, XResolution(), YResolution(), 0);
}
