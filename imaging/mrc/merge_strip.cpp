/*
 * Joins strips into one page by laying them one after another over a page of constant colour. The
 * loop stacks one combining node per strip, each over the result so far, so later strips lie on
 * top of earlier ones.
 */
#include "imaging/mrc/merge_strip.h"

#include "imaging/core/create.h"
#include "imaging/core/status.h"
#include "imaging/mrc/generate_constant_color_raster.h"
#include "imaging/pixel/pixel_binary_operation.h"

RstRoot* RstMergeStrip::create(const std::vector<RstRoot*>& strips, const RstHeader& header,
                               uint32_t step, uint32_t overlap, const uint8_t* colour) {
    const char* where = "RstMergeStrip::create()";
    if (strips.empty() || !colour) {
        rst_report(RST_E_INVALID, where);
        return nullptr;
    }
    RstInputGuard guard(strips);
    if (!rst_require_readers(strips, where)) {
        return nullptr;
    }
    RstNodePtr page(RstGenerateConstantColorRaster(header, colour));
    if (!page) {
        return nullptr;
    }
    RstPixelOpaqueCommand paste;
    // The size of the overlap is not used, only whether there is one. Strips that share lines are
    // ORed so that neither wipes out the other; without overlap each strip simply replaces the
    // page under it.
    RstPixelOrCommand add;
    RstPixelBinaryOperationCommand* command =
        overlap > 0 ? static_cast<RstPixelBinaryOperationCommand*>(&add) : &paste;
    for (size_t i = 0; i < strips.size(); ++i) {
        // Strip i starts at line i * step: with step 100 the third starts at 200. The 64-bit
        // product is capped, as a plain cast could wrap to a negative line.
        const int64_t y = int64_t(i) * step;
        RstRoot* combined = RstPixelBinaryOperation::create(page.get(), strips[i], command, 0,
                                                            int32_t(y > INT32_MAX ? INT32_MAX : y));
        if (!combined) {
            return nullptr;
        }
        page.release();
        page.reset(combined);
    }
    guard.disarm();
    return page.release();
}
