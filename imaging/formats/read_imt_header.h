// Reading the header and the object records of an image stream into memory.
// The core reads what IMS and IMT streams share (the seven header words,
// the seventeen words of every record, the page end and its count) and
// leaves to its subclass what follows a record's words: the IMT reader
// takes the data offset and the box as a matrix, and skips no data, because
// an IMT stream keeps its objects' data in a second stream.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/core/data_io.h"
#include "imaging/core/header.h"
#include "imaging/core/storage.h"
#include "imaging/formats/ims_header.h"

class RstReadIMSHeaderCore : public RstPrivateHeader {
public:
    // One record as read.
    struct Record {
        // The record's words; the IMT words keep their defaults (data at
        // offset 0, the identity matrix) until a subclass reads them.
        RstIMTObject words;
        // The IMT words were read: the box comes from the matrix.
        bool has_matrix = false;
        // The page end's NumObjects (the page end only).
        int32_t num_objects = 0;
        // The raster a reader builds (ims_header.h): W by H, the colour
        // space's channels and depth, the compression's encoding form.
        RstHeader raster;

        bool page_end() const { return uint32_t(words.Object_type) == RST_IMS_PAGE_END; }
    };

    ~RstReadIMSHeaderCore() override = default;

    // 1 read; 13 a header or a record failed the validity rules (reported
    // as a warning, reading went on); -3 no object before the page end, or
    // a NumObjects that does not count the records; -12 not an IMS or IMT
    // stream of this version; -11 the stream ended early; -1 no memory.
    int status() const { return status_; }
    const RstIMSHeader& header() const { return header_; }
    // The records in stream order, the page end (when it was reached) last.
    const std::vector<Record>& records() const { return records_; }
    // True when the page end was read and counted the records.
    bool complete() const { return status_ > 0 && !records_.empty() && records_.back().page_end(); }

protected:
    // Over the record stream from its position; the stream stays the
    // caller's. Nothing is read until init().
    explicit RstReadIMSHeaderCore(InputStorage* records);

    // Reads the whole stream; the subclass's constructor calls it, once its
    // own slots are in place.
    void init();
    // The words that follow a record's seventeen; false (the status set and
    // reported) when they cannot be read.
    virtual bool read_extra_words(Record& record) = 0;
    // Moves past the record's data, if the stream holds it inline.
    virtual bool skip_to_next_record(const Record& record) = 0;

    // Reads n bytes; false when fewer arrived.
    bool read_bytes(uint8_t* bytes, int n);
    // Sets the status and reports it with `where`.
    void fail(int code, const char* where);

    DataInput in_;
    int status_ = 1;
    RstIMSHeader header_;
    std::vector<Record> records_;
};

class RstReadIMTHeader : public RstReadIMSHeaderCore {
public:
    // Reads the stream at once (see status()). Fewer than 28 bytes left:
    // -11 "RstReadIMSHeaderCore::init()"; a record cut short: -11
    // "RstReadIMSHeaderCore::first_object()", or, in its IMT words, -11
    // "RstReadIMTHeader::set_position_and_ctm"; a wrong NumObjects -3
    // "RstReadIMSHeaderCore::first_object()"; a header or record that is not
    // valid, the warning 13 "RstReadIMSHeaderCore::init()".
    explicit RstReadIMTHeader(InputStorage* records);

protected:
    bool read_extra_words(Record& record) override;
    bool skip_to_next_record(const Record&) override { return true; }
};

// The header reader of an IMT record stream, as
// RstReadIMTToMRCCanvas::private_header gives it.
RstReadIMTHeader* rst_read_imt_private_header(InputStorage* records);
