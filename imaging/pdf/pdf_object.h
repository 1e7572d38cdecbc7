// The writer of the PDF objects of one page: the page, its resources and
// contents, the image XObject with its colour space, palette and length
// object, and the thumbnail. It writes straight into the document's output
// storage, so bytes land in the file in the order of the calls.
//
// A mixed-raster-content page (an MRC canvas) gets one image XObject per
// canvas object, drawn in canvas order by its contents stream: while the
// stream is written, each object visits the writer to claim its numbers
// (an image and its length, an image, its length, its mask and the mask's
// length, or a mask and its length, which a colour operator precedes); the
// first object takes the page's reserved image pair and any further number
// from the running number, later objects all theirs from the running number.
// The image writers then write each kind's objects in the order claimed.
//
// Every short write reports -11 with the writer's text; with the default
// observer the report throws, which ends the page operation.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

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

    // The number claims of the canvas objects while write_contents_object
    // runs: 2 for an unmasked image, 4 for a masked image, 2 for a masked
    // colour, whose colour operator ("g" for one sample byte, "rg" for three
    // or four, converted to gray or RGB when of another colour type) goes
    // into the contents first. 1 when claimed, 0 for a colour of another
    // size or one that cannot be converted.
    RstVisitStatus visit(RstMRCCanvas::UnmaskedImage&) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedImage&) override;
    RstVisitStatus visit(RstMRCCanvas::MaskedColor&) override;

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
    // The image XObject `number` with its raster (taken over): with
    // `mask_number` 0 its colour space, else the mask reference in its place
    // (write_mask_reference). Its length object is `length_number`.
    bool write_image_object(RstRoot* reader, int number, int length_number, int mask_number);
    // A 1-bit image becomes a stencil ("/ImageMask true"; raw lines whose 1
    // bits are the ink, any colour type but gray, get "/Decode [1 0]" so that
    // their ink is painted, as coded masks paint their black); any other is
    // drawn through the mask `mask_number`.
    bool write_mask_reference(const RstHeader& header, int mask_number);

    // Mixed-raster-content pages. The contents stream of `canvas`: its
    // objects claim their numbers (see visit), each is placed by its
    // rectangle; `running` is the first number the running count hands out
    // and is left at the next free one. False after -1 for no memory or -3
    // "RstPDFObject::write_contents_object" for an object that claims no
    // numbers.
    bool write_contents_object(RstMRCCanvas& canvas, int& running);
    // The resources: an XObject /Im<i> for the object at drawing position i.
    bool write_mrc_resources(const RstHeader& header);
    // The image writers of the claimed numbers, each kind in the order its
    // objects came: the objects and their lengths, `entry` told the number
    // and offset of each as it is begun. The readers are taken over. More
    // calls of a kind than objects claimed: -2, a mask that is not 1 bit,
    // 1 sample: -3, with the writer's text.
    using EntrySink = std::function<void(int number, int offset)>;
    bool write_unmasked_image(RstRoot* reader, const EntrySink& entry);
    bool write_masked_image(RstRoot* mask, RstRoot* image, const EntrySink& entry);
    bool write_masked_color(RstRoot* mask, const EntrySink& entry);
    // True once every number the page's objects claimed has been written.
    bool mrc_images_written() const;
    // True while no unmasked image of the page has been written.
    bool first_unmasked_image() const { return unmasked_.cursor == 0; }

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
    // The numbers claimed by one kind of canvas object, a fixed count per
    // object, and how far its image writer has come.
    struct Claims {
        std::vector<int> numbers;
        size_t cursor = 0;
        size_t per_object = 2;
        const int* next() const {
            return cursor + per_object <= numbers.size() ? &numbers[cursor] : nullptr;
        }
    };
    // The next number for the object being visited.
    int claim();
    bool claim_into(Claims& claims, int count);
    // The colour bytes of `color` as `target` (`channels` of them).
    static bool colour_as(const RstMRCCanvas::ConstantColor& color, const RstColorType* target,
                          int channels, uint8_t* out);
    const int* take(Claims& claims, const char* where);
    void release_mrc();

    OutputStorage* storage_;
    int offset_ = 0;
    int stream_start_ = 0;
    int stream_end_ = 0;
    Claims unmasked_;
    Claims masked_{{}, 0, 4};
    Claims colors_;
    std::vector<int> xobjects_; // by drawing position
    // While an object visits: whether it is the first, how many numbers it
    // took, and the running number.
    bool first_object_ = false;
    int taken_ = 0;
    int first_claim_ = 0;
    int* running_ = nullptr;
};

// The entries of an image dictionary that depend on its header: size, bits,
// length reference and filter.
struct pdf_image {
    static bool output_object(RstPDFObject& out, const RstHeader& header, int length_number);
};
