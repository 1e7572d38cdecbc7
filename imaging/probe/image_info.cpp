#include "imaging/probe/image_info.h"

#include <memory>
#include <new>

#include "imaging/color/read_bmp_header.h"
#include "imaging/core/node.h"
#include "imaging/core/status.h"
#include "imaging/formats/read_cals.h"
#include "imaging/formats/read_edmics.h"
#include "imaging/formats/read_gif.h"
#include "imaging/formats/read_png.h"
#include "imaging/formats/read_sunras.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/jpeg/read_jpeg_header.h"
#include "imaging/pdfread/read_pdf_header.h"
#include "imaging/tiff/read_exif.h"
#include "imaging/tiff/read_tiff.h"

namespace {

constexpr char kWhere[] = "RstImageInfo::create()";

// The status context's switches that let each probe run (0-based). Bytes 1
// to 3 belong to the TIFF reader's page kinds.
enum ProbeSwitch : int {
    kSwitchTIFF = 0,
    kSwitchJPEG = 4,
    kSwitchExif = 5,
    kSwitchBMP = 6,
    kSwitchPNG = 7,
    kSwitchEdmicsMMR = 8,
    kSwitchEdmicsRLC = 9,
    kSwitchSunras = 10,
    kSwitchCALS = 11,
    kSwitchPDF = 12,
    kSwitchGIF = 13,
};

// What a reader that accepted the data found.
struct Found {
    RstPrivateHeaderPtr record;
    RstHeader raster;
    int32_t x_resolution = 0;
    int32_t y_resolution = 0;
    int32_t page_count = 0;

    void describe(const RstHeader& header, int32_t x, int32_t y) {
        raster = header;
        x_resolution = x;
        y_resolution = y;
    }
};

using Probe = bool (*)(InputStorage* storage, int page, Found& found);

// Takes the record a reader gave (none: the reader did not accept the
// data); `describe` fills in its raster and resolution, and may still
// refuse it by returning false.
template <class Record, class Describe> bool take(Record* given, Found& found, Describe describe) {
    std::unique_ptr<Record> record(given);
    if (!record || !describe(*record, found)) {
        return false;
    }
    found.record.reset(record.release());
    return true;
}

bool probe_tiff(InputStorage* storage, int page, Found& found) {
    return take(RstReadTIFF::private_header(storage, uint32_t(page)), found,
                [](RstReadTIFFHeader& h, Found& f) {
                    f.describe(*h.header(), int32_t(h.x_dpi()), int32_t(h.y_dpi()));
                    return true;
                });
}

bool probe_pdf(InputStorage* storage, int page, Found& found) {
    return take(RstReadPDF::private_header(storage, page), found,
                [](RstPrivateHeader& r, Found& f) {
                    auto* h = dynamic_cast<RstReadPDFHeader*>(&r);
                    if (!h) {
                        return false;
                    }
                    f.describe(h->header(), h->x_resolution(), h->y_resolution());
                    f.page_count = h->document_info() ? h->document_info()->page_count : 0;
                    return true;
                });
}

// The JPEG headers that know a resolution (JFIF, colour fax) and the plain
// stream, which gives none.
template <RstReadJPEGHeader* (*Read)(InputStorage*), bool Resolution>
bool probe_jpeg(InputStorage* storage, int, Found& found) {
    return take(Read(storage), found, [](RstReadJPEGHeader& h, Found& f) {
        f.describe(h.header(), Resolution ? h.x_resolution() : 0,
                   Resolution ? h.y_resolution() : 0);
        return true;
    });
}

bool probe_bmp(InputStorage* storage, int, Found& found) {
    return take(RstReadBMP::private_header(storage), found, [](RstReadBMPHeader& h, Found& f) {
        // BMP counts pixels per metre; every other format here dots per inch.
        f.describe(h.rst_header(), int32_t(rst_bmp_ppm_to_dpi(h.biXPelsPerMeter)),
                   int32_t(rst_bmp_ppm_to_dpi(h.biYPelsPerMeter)));
        return true;
    });
}

bool probe_exif(InputStorage* storage, int, Found& found) {
    return take(RstReadExif::private_header(storage), found, [](RstReadExifHeader& h, Found& f) {
        if (!h.raster_header()) {
            return false;
        }
        f.describe(*h.raster_header(), int32_t(h.x_dpi()), int32_t(h.y_dpi()));
        return true;
    });
}

bool probe_png(InputStorage* storage, int, Found& found) {
    return take(RstReadPNG::private_header(storage), found, [](RstReadPNGHeader& h, Found& f) {
        f.describe(h.rst_header(), h.x_resolution(), h.y_resolution());
        return true;
    });
}

// The header of a Sun raster is that of its reading pipeline, which alone
// knows the lines after the channel reversal and the colour map; coded
// files keep their coding's form.
bool probe_sunras(InputStorage* storage, int, Found& found) {
    return take(RstReadSunras::private_header(storage), found,
                [storage](RstSunrasHeader& h, Found& f) {
                    RstNodePtr pipeline(RstReadSunras::create(storage, &h));
                    if (!pipeline) {
                        return false;
                    }
                    RstHeader raster(*pipeline.get());
                    if (h.type == 2) {
                        raster.encoding_form = RST_ENCODE_SUNRAS;
                    }
                    f.describe(raster, 0, 0);
                    return true;
                });
}

// The EDMICS and CALS headers give one resolution for both directions.
bool probe_edmics_mmr(InputStorage* storage, int, Found& found) {
    return take(RstReadEdmicsMMR::private_header(storage), found,
                [](RstReadEdmicsMMRHeader& h, Found& f) {
                    f.describe(h.rst_header(), h.resolution(), h.resolution());
                    return true;
                });
}

bool probe_edmics_rlc(InputStorage* storage, int, Found& found) {
    return take(RstReadEdmicsRLC::private_header(storage), found,
                [](RstReadEdmicsRLCHeader& h, Found& f) {
                    f.describe(h.rst_header(), h.resolution, h.resolution);
                    return true;
                });
}

bool probe_cals(InputStorage* storage, int, Found& found) {
    return take(RstReadCALSRaster::private_header(storage), found,
                [](RstReadCALSRasterHeader& h, Found& f) {
                    f.describe(h.rst_header(), h.density, h.density);
                    return true;
                });
}

bool probe_gif(InputStorage* storage, int, Found& found) {
    return take(RstReadGIF23::private_header(storage), found, [](RstReadGIFHeader& h, Found& f) {
        f.describe(h.header(), 0, 0);
        return true;
    });
}

struct Step {
    int32_t format;
    int switch_index;
    bool any_page; // else page 1 only
    Probe probe;
};

// The first reader that accepts the data wins. TIFF and PDF come first as
// the only formats with pages; the plain JPEG stream comes last, as it
// accepts every JPEG the readers with a resolution have refused.
constexpr Step kSteps[] = {
    {RstImageFormat::TIFF, kSwitchTIFF, true, probe_tiff},
    {RstImageFormat::PDF, kSwitchPDF, true, probe_pdf},
    {RstImageFormat::JPEG, kSwitchJPEG, false, probe_jpeg<RstReadJFIF::private_header, true>},
    {RstImageFormat::BMP, kSwitchBMP, false, probe_bmp},
    {RstImageFormat::EXIF, kSwitchExif, false, probe_exif},
    {RstImageFormat::JPEG_FAX, kSwitchJPEG, false,
     probe_jpeg<RstReadJPEGFax::private_header, true>},
    {RstImageFormat::PNG, kSwitchPNG, false, probe_png},
    {RstImageFormat::SUNRAS, kSwitchSunras, false, probe_sunras},
    {RstImageFormat::EDMICS_MMR, kSwitchEdmicsMMR, false, probe_edmics_mmr},
    {RstImageFormat::EDMICS_RLC, kSwitchEdmicsRLC, false, probe_edmics_rlc},
    {RstImageFormat::CALS, kSwitchCALS, false, probe_cals},
    {RstImageFormat::GIF, kSwitchGIF, false, probe_gif},
    {RstImageFormat::JPEG, kSwitchJPEG, false, probe_jpeg<RstReadJPEG::private_header, false>},
};

bool switch_on(int i) {
    RstStatusContext* context = rst_status_context();
    return !context || context->status_switch(i);
}

// Puts the storage back where the caller had it when the probe ends, also
// when a reader's report unwinds through it.
class KeepPosition {
public:
    explicit KeepPosition(InputStorage* storage) : storage_(storage), position_(storage->tell()) {}
    ~KeepPosition() { restore(); }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

    void restore() {
        if (position_ >= 0) {
            storage_->seek_from_begin(position_);
        }
    }

private:
    InputStorage* storage_;
    int position_;
};

} // namespace

RstImageInfo::RstImageInfo(const RstHeader& header, int32_t x_resolution, int32_t y_resolution,
                           int32_t format, InputStorage* storage, int32_t page_count,
                           RstPrivateHeader* private_header)
    : RstHeader(header), x_resolution_(x_resolution), y_resolution_(y_resolution), format_(format),
      storage_(storage), page_count_(page_count), private_header_(private_header) {}

RstImageInfo::~RstImageInfo() {
    RstPrivateHeader::release(private_header_);
}

RstImageInfo* RstImageInfo::create(InputStorage* storage, int page) {
    if (!storage || storage->fail() || page < 1) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    KeepPosition keep(storage);
    for (const Step& step : kSteps) {
        if ((!step.any_page && page != 1) || !switch_on(step.switch_index)) {
            continue;
        }
        storage->to_begin();
        Found found;
        if (!step.probe(storage, page, found)) {
            continue;
        }
        auto* info = new (std::nothrow)
            RstImageInfo(found.raster, found.x_resolution, found.y_resolution, step.format, storage,
                         found.page_count, found.record.get());
        keep.restore();
        if (!info) {
            rst_report(RST_E_NOMEM, kWhere);
            return nullptr;
        }
        found.record.release();
        return info;
    }
    return nullptr;
}
