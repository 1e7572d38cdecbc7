// The page thumbnail of an image stream: a reader of the first thumbnail
// record's data, straight from the stream that holds it.
#pragma once

#include "imaging/core/node.h"
#include "imaging/core/storage.h"
#include "imaging/formats/read_imt_header.h"

class RstReadIMSThumbCore {
public:
    // A reader of the first type 6 record's raster, reading the data stream
    // from that record's Data_offset (the stream is moved there and must
    // outlive the reader), or null: none without a report when the stream
    // has no thumbnail; -3 "RstReadIMSThumbCore::create_thumbnail_reader()"
    // for a thumbnail that is neither a valid image nor a valid bilevel
    // record, or whose data does not lie within the stream (the rules of
    // RstReadIMSToMRCCanvasCore::create_object_reader); null for a coding
    // other than raw, MH, MMR and JPEG.
    static RstRoot* create_thumbnail_reader(InputStorage* data, const RstReadIMSHeaderCore* header);
};

class RstReadIMTThumb : public RstReadIMSThumbCore {
public:
    // As RstReadIMTToMRCCanvas::create with the text "RstReadIMTThumb::create()",
    // then create_thumbnail_reader.
    static RstRoot* create(InputStorage* records, InputStorage* data,
                           const RstReadIMSHeaderCore* header);
};
