// The Vmz writer's IMS input: a page given as an IMS stream is checked and
// filtered on its way into the document. The page's JPEG and masked-colour
// objects are copied word for word into the data store; thumbnail records
// are taken out of the stream, the last acceptable one's pixels kept in the
// image store so that the page's Vmz thumbnail can be made from them. The
// stream may arrive split anywhere.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/formats/ims_header.h"

class VmzDisk;
class VmzPage;
class VmzThumb;
struct VmzInfo;

class VmzImsParse {
public:
    enum Result {
        IMS_OK = 0,
        IMS_MALFORMED = -1, // not an IMS stream we take, or it ended early
        IMS_STORE = -2,     // a store took fewer bytes than asked
        IMS_SIZE = -3,      // the stream's page size is not the declared one
    };

    // Over the engine's data and image stores (not owned).
    VmzImsParse(VmzDisk& data, VmzDisk& image);
    virtual ~VmzImsParse() = default;
    VmzImsParse(const VmzImsParse&) = delete;
    VmzImsParse& operator=(const VmzImsParse&) = delete;

    // Begins a new stream; the caller has reset both stores.
    void start();
    // The next piece of the stream: IMS_OK, IMS_MALFORMED or IMS_STORE.
    // After a failure every call fails the same way; input after the end of
    // the stream is not taken.
    int put(const void* data, size_t length);

    // The page end and its object count have been read.
    bool complete() const { return state_ == S_DONE; }
    bool failed() const { return state_ == S_FAILED; }
    // Bytes of input taken so far.
    int64_t taken() const { return taken_; }

    const RstIMSHeader& header() const { return header_; }
    // An object in colour (JPEG in YCbCr, MMR or MH in RGB) was seen.
    bool colour() const { return colour_; }
    int objects() const { return objects_; }
    int thumbnails_removed() const { return thumbs_removed_; }
    // The record of the thumbnail whose pixels the image store holds.
    bool has_thumbnail() const { return has_thumb_; }
    const RstIMSObject& thumbnail() const { return thumb_; }

    // The page's end. Needs the complete stream (else IMS_MALFORMED). A kept
    // thumbnail is made into the page's 12.5 dpi thumbnail through `thumb`
    // and measured, so that its object can follow the image object
    // (IMS_STORE when that fails). The declared width and height must be the
    // stream's (IMS_SIZE). Then the page's image info becomes that of the
    // filtered stream in the data store: its size, 3 samples for colour else
    // 1, 8 bits, code IMS, `declared`'s resolution. The data store is
    // rewound.
    int finish(VmzPage& page, VmzThumb& thumb, const VmzInfo& declared);

private:
    enum State { S_HEADER, S_TYPE, S_RECORD, S_COPY, S_KEEP, S_SKIP, S_COUNT, S_DONE, S_FAILED };

    int fail(int result);
    int on_header();
    int on_type();
    int on_record();
    int on_count();
    int copy(VmzDisk& store, const uint8_t* data, size_t length);
    bool thumbnail_fits(const RstIMSObject& record) const;
    int feed_thumbnail(VmzThumb& thumb);

    VmzDisk& data_;
    VmzDisk& image_;
    State state_ = S_HEADER;
    int result_ = IMS_OK;
    uint8_t buf_[RstIMSObject::kBytes] = {};
    int have_ = 0;
    int need_ = RstIMSHeader::kBytes;
    int64_t left_ = 0; // data bytes of the current object still to come
    int64_t taken_ = 0;
    RstIMSHeader header_;
    RstIMSObject record_;
    RstIMSObject thumb_;
    bool has_thumb_ = false;
    bool colour_ = false;
    int objects_ = 0;
    int thumbs_removed_ = 0;
};
