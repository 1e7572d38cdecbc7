/*
 * Supplies the page saver with a BMP writer at its resolutions.
 */
#include "imaging/color/write_bmp.h"
#include "pushscan/page_saver.h"

RstRoot* CBmpPageSaver::CreateWriter(RstRead* reader, OutputStorage* storage) {
    return RstWriteBMP::create(reader, storage, XResolution(), YResolution(), 0);
}
