#include "imaging/tiff/read_exif.h"

#include <new>

#include "imaging/core/status.h"
#include "imaging/jpeg/read_jpeg.h"
#include "imaging/tiff/read_tiff.h"

using namespace rst_tiff;

// ---------------------------------------------------------------------------
// IFD0

bool RstExifTIFFIFDReader::take_entry(const RstReadTIFFIFDEntry& entry, DataInput& stream) {
    if (RstTIFF6IFDReader::take_entry(entry, stream)) {
        return true;
    }
    namespace b = rst_tiff_type_bits;
    if (entry.tag == kTagExifIFD || entry.tag == kTagGPSIFD) {
        check_tag_type(b::kLong, b::kShort, entry);
        (entry.tag == kTagExifIFD ? exif_record()->exif_ifd : exif_record()->gps_ifd) =
            entry.first_value();
        return true;
    }
    return false;
}

bool RstExifTIFFIFDReader::validate(int8_t level, DataInput& stream) {
    if (level == kRstTIFFLevelNone) {
        return true;
    }
    bool names_stream = false;
    for (const RstReadTIFFIFDEntry& e : ifd_->entries) {
        names_stream = names_stream || (e.tag == kTagJPEGInterchangeFormat &&
                                        e.state == RstReadTIFFIFDEntry::STATE_READ);
    }
    if (!names_stream) {
        return true;
    }
    RstTIFF6Header& r = *record_;
    NestedInfo nested;
    if (!read_nested_jpeg(stream, r.jpeg_interchange_format, nested) || nested.width <= 0 ||
        nested.height <= 0) {
        return false;
    }
    // The IFD as an old-style JPEG page of its one stream.
    const bool gray = nested.samples == 1;
    r.image_width = uint32_t(nested.width);
    r.image_length = uint32_t(nested.height);
    r.bits_per_sample = {8};
    r.set_compression(kCompressionOJPEG);
    r.samples_per_pixel = gray ? 1 : 3;
    r.strip_offsets = {r.jpeg_interchange_format};
    r.photometric_interpretation = gray ? kPhotometricBlackIsZero : kPhotometricYCbCr;
    return true;
}

// ---------------------------------------------------------------------------
// The records

RstTIFFIFDReader* RstReadExifPrivateTags::reader() {
    if (!reader_) {
        reader_.reset(new (std::nothrow) RstExifPrivateTagsReader(&tags, &ifd));
        if (!reader_) {
            rst_report(RST_E_NOMEM, "RstReadExifPrivateTags::reader()");
        }
    }
    return reader_.get();
}

RstReadExifTIFFHeader::RstReadExifTIFFHeader(InputStorage* storage) : storage_(storage) {}

RstReadExifTIFFHeader::RstReadExifTIFFHeader(InputStorage* storage, int8_t level)
    : storage_(storage) {
    if (read_chain(storage, level) == 0) {
        if (RstTIFF6Header::status > 0) {
            RstTIFF6Header::status = 0;
        }
        return;
    }
    if (exif_ifd == 0) {
        RstTIFF6Header::status = RST_E_FORMAT;
        return;
    }
    if (private_tags.read_at(storage, byte_order, exif_ifd, level) == 0) {
        return;
    }
    const uint32_t interoperability = private_tags.tags.interoperability_ifd;
    if (interoperability != 0) {
        private_tags.interoperability.read_at(storage, byte_order, interoperability, level);
    }
    if (gps_ifd != 0) {
        gps.read_at(storage, byte_order, gps_ifd, level);
    }
}

RstTIFFIFDReader* RstReadExifTIFFHeader::reader() {
    if (!reader_) {
        reader_.reset(new (std::nothrow) RstExifTIFFIFDReader(this, &ifd));
        if (!reader_) {
            rst_report(RST_E_NOMEM, "RstReadExifTIFFHeader::reader()");
        }
    }
    return reader_.get();
}

RstReadTIFFHeaderBase* RstReadExifTIFFHeader::create_child() {
    return new (std::nothrow) RstReadExifThumbHeader(storage_);
}

RstRoot* RstReadExifTIFFHeader::create_reader(InputStorage* storage) {
    return RstReadTIFF::create(storage, this);
}

// ---------------------------------------------------------------------------
// JPEG files

RstReadExifJPEGHeader::RstReadExifJPEGHeader(InputStorage* storage, bool nested_exif)
    : RstReadJPEGHeader(storage, true) {
    const RstJPEGMarkerApplication* exif = nullptr;
    for (const RstJPEGMarkerApplication& a : applications.segments()) {
        if (a.begins_with("Exif", 4)) {
            exif = &a;
            break;
        }
    }
    // The identifier with its two terminating bytes, then the TIFF data.
    constexpr size_t kIdentifier = 6;
    if (!exif || exif->data.size() <= kIdentifier || !nested_exif) {
        status_ = RST_E_FORMAT;
        return;
    }
    segment_.reset(new (std::nothrow) ByteArrayInputStorage(exif->data.data() + kIdentifier,
                                                            int(exif->data.size() - kIdentifier)));
    if (!segment_) {
        status_ = RST_E_NOMEM;
        return;
    }
    exif_.reset(new (std::nothrow) RstReadExifTIFFHeader(segment_.get(), kRstTIFFLevelDefaults));
    if (!exif_) {
        status_ = RST_E_NOMEM;
        return;
    }
    if (exif_->exif_status() <= 0) {
        status_ = RST_E_FORMAT;
    }
}

RstReadExifJPEGHeader::~RstReadExifJPEGHeader() {
    // The structure reads from the segment's storage: it goes first.
    exif_.reset();
    segment_.reset();
}

const RstColorType* RstReadExifJPEGHeader::data_color_type() const {
    if (frame.count != 3) {
        return rst_color_type_gray();
    }
    // An Exif stream carries no JFIF segment, so an Adobe transform of 0 (or
    // the identifiers R, G, B without one) makes it RGB for the decoder too.
    const RstColorType* rgb = RstReadJPEGHeader::data_color_type();
    return rgb ? rgb : rst_color_type_ycbcr();
}

RstRoot* RstReadExifJPEGHeader::create_reader(InputStorage* storage) {
    return RstReadJPEG::create(storage, static_cast<RstReadJPEGHeader*>(this), nullptr);
}

namespace {

// An Exif segment may hold a thumbnail whose stream holds an Exif segment
// again; past this depth a segment is not followed, so no file makes the
// reading recurse without end.
constexpr int kMaxExifNesting = 2;

RstReadJPEGHeader* make_exif_jpeg_header(InputStorage* storage) {
    static thread_local int depth = 0;
    struct Enter {
        Enter() { ++depth; }
        ~Enter() { --depth; }
    } enter;
    return new (std::nothrow) RstReadExifJPEGHeader(storage, depth <= kMaxExifNesting);
}

} // namespace

// The JPEG codec asks for Exif headers through this factory, which the TIFF
// family installs when a program links it (the build names this symbol so
// that its object is always linked with the library).
extern "C" {
extern const int rst_tiff_exif_jpeg_hook;
const int rst_tiff_exif_jpeg_hook = (rst_set_exif_jpeg_header_factory(make_exif_jpeg_header), 1);
}

// ---------------------------------------------------------------------------
// The entries

RstReadExifHeader* RstReadExif::private_header(InputStorage* storage) {
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, "RstReadExif::private_header");
        return nullptr;
    }
    const int start = storage->tell();
    std::unique_ptr<RstReadJPEGHeader> jpeg(RstReadExifJPEG::private_header(storage));
    if (jpeg && jpeg->status() != RST_E_FORMAT) {
        if (auto* exif = dynamic_cast<RstReadExifHeader*>(jpeg.get())) {
            jpeg.release();
            return exif;
        }
    }
    // A JPEG header that is not Exif goes before the TIFF try.
    jpeg.reset();
    storage->seek_from_begin(start);
    return RstReadExifTIFF::private_header(storage);
}

RstReadExifHeader* RstReadExifTIFF::private_header(InputStorage* storage) {
    static const char kWhere[] = "RstReadExifTIFF::private_header()";
    if (!storage || storage->fail()) {
        rst_report(RST_E_INVALID, kWhere);
        return nullptr;
    }
    std::unique_ptr<RstReadExifTIFFHeader> header(
        new (std::nothrow) RstReadExifTIFFHeader(storage, kRstTIFFLevelNested));
    if (!header) {
        rst_report(RST_E_NOMEM, kWhere);
        return nullptr;
    }
    const int status = header->exif_status();
    if (status == 1) {
        return header.release();
    }
    if (status > 1) {
        rst_report(status, kWhere);
        return header.release();
    }
    if (status != RST_E_FORMAT) {
        rst_report(status, kWhere);
    }
    return nullptr;
}
