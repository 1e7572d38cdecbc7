// The writer of the PDF objects of one page: the page, its resources and
// contents, the image XObject with its colour space, palette and length
// object, and the thumbnail. It writes straight into the document's output
// storage, so bytes land in the file in the order of the calls.
//
// Every short write reports -11 with the writer's text; with the default
// observer the report throws, which ends the page operation.
#pragma once

#include <cstdint>
#include <string>

#include "imaging/core/header.h"
#include "imaging/mrc/mrc_canvas.h"
#include "imaging/pdf/pdf_text.h"

class OutputStorage;
class RstRoot;

class RstPDFObject : public RstMRCCanvas::ObjectVisitor {
public:
    // Object numbers reserved for the current page; 0 = none.
    struct PageNumbers {
        int page = 0;
        int resources = 0;
        int contents = 0;
        int contents_length = 0;
        int image = 0;
        int image_length = 0;
        int thumbnail = 0;
        int thumbnail_length = 0;
        int palette = 0;
    };

    explicit RstPDFObject(OutputStorage* storage) : storage_(storage) {}
    ~RstPDFObject() override = default;

    // Canvas objects claim their numbers through these when MRC pages are
    // written; the single-image pages of this writer have none yet.
    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage&) override { return 0; }
    RstVisitStatus visit(RstMRCCanvas::MaskedImage&) override { return 0; }
    RstVisitStatus visit(RstMRCCanvas::MaskedColor&) override { return 0; }

    // Primitive writers: false after a report.
    bool write_storage(const std::string& text, bool newline);
    bool write_storage(const RstPDFText& text, bool newline) {
        return write_storage(text.str(), newline);
    }
    // Records the position as the object's offset (see offset()), then
    // writes "N 0 obj".
    bool begin_object(int number);
    bool open_dictionary(bool newline) { return write_storage("<<", newline); }
    bool close_dictionary(bool newline) { return write_storage(">>", newline); }
    bool close_array(bool newline) { return write_storage("]", newline); }
    bool write_reference(int number, bool newline);
    bool begin_stream();
    bool end_stream();
    bool end_object() { return write_storage("endobj", true); }
    bool end_stream_object() { return end_stream() && end_object(); }
    // The length object of the last stream; -5 when the stream end lies
    // before its start.
    bool write_object_len(int number);
    bool write_length(int number) { return write_object_len(number); }
    // Moves a reader's raster into the storage (coded bytes as they are, raw
    // rows packed); ends the reader. Returns the bytes written.
    int64_t write_image_data(RstRoot* reader);

    // Page objects.
    bool write_page(int parent, int width, int height, uint32_t rotation);
    bool write_image_resources(const RstHeader& header);
    bool write_image_contents(int width, int height);
    // Image objects.
    bool write_color_space(const RstHeader& header);
    bool write_image_header(const RstHeader& header);
    bool write_palette(const RstColormap& colormap);
    bool write_thumbnail_object(RstRoot* reader);

    // Clears the numbers and the placement and sets 200 pixels per inch.
    void reset_page();
    // Hundredths of a millimetre to pixels, truncated toward zero.
    int pixels(int length) const;
    // Pixels to points.
    double points(int64_t pixels) const;

    OutputStorage* storage() const { return storage_; }
    // The position recorded by the last begin_object.
    int offset() const { return offset_; }
    int stream_start() const { return stream_start_; }
    int stream_end() const { return stream_end_; }

    PageNumbers numbers;
    int resolution = 200;
    int left = 0;
    int top = 0;
    int media_width = 0;
    int media_height = 0;

private:
    OutputStorage* storage_;
    int offset_ = 0;
    int stream_start_ = 0;
    int stream_end_ = 0;
};

// The entries of an image dictionary that depend on its header: size, bits,
// length reference and filter.
struct pdf_image {
    static bool output_object(RstPDFObject& out, const RstHeader& header, int length_number);
};
