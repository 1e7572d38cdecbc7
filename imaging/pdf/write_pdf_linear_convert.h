// The second pass of linearised output: writes the linearised PDF into the
// caller's storage from the pages the first pass wrote and read back. The
// layout is fixed before any page arrives, from the first pass's records:
// every object is renumbered so that the first page's come first, its
// length in the new file is predicted from its old length and the digits its
// numbers gain or lose, and the hint tables (page offsets, shared objects,
// thumbnails) are written from the predictions. Values known only later
// (offsets, the file length) go into space-filled placeholders.
//
// A page whose objects do not come out as long as predicted would make the
// hint tables lie: the document then fails with -13 and gets no main
// cross-reference section.
#pragma once

#include <string>
#include <vector>

#include "imaging/pdf/write_pdf_linear_records.h"
#include "imaging/pdf/write_pdf_manager.h"

class RstWritePDFConvertLinearManager : public RstWritePDFManager {
public:
    // Null after a report "RstWritePDFConvertLinearManager::create()": -2 for
    // a missing or failed storage, -3 for no page records, -1 when the
    // manager cannot be made; the failures of initialize.
    static RstWritePDFConvertLinearManager*
    create(OutputStorage* storage, const std::vector<RstPDFLinearPage>& pages,
           const std::vector<RstPDFLinearThumbnail>& thumbnails, int longest_run,
           const RstPDFInfo* info);

    bool write_thumbnail(RstRoot* reader) override;
    void end_file() override;
    bool initialize() override;
    void write_page_object(const RstHeader& header, RstRoot* thumbnail, int resolution,
                           uint32_t rotation) override;
    // A page of one image (every page the first pass rewrites) is written
    // as the plain writer wrote it, placed by the option, its image named
    // /Imb, so that its objects keep their text; any other canvas as an MRC
    // page.
    bool write_mrc_page_contents(const RstHeader& header, RstMRCCanvas& canvas) override;
    bool write_unmasked_image(RstRoot* reader) override;
    void end_page() override;
    void write_xref() override;
    void write_startxref() override;
    void add_xref_entry(int number, int offset, int generation) override;

    // The records as renumbered, and the numbers of the document objects.
    const std::vector<RstPDFLinearPage>& page_records() const { return pages_; }
    int info_number() const { return info_; }
    int pages_object_number() const { return pages_object_; }
    int linearization_number() const { return linearization_; }
    int catalog_number() const { return catalog_; }
    int hint_number() const { return hint_; }

private:
    RstWritePDFConvertLinearManager(OutputStorage* storage,
                                    const std::vector<RstPDFLinearPage>& pages,
                                    const std::vector<RstPDFLinearThumbnail>& thumbnails,
                                    int longest_run, const RstPDFInfo* info);
    struct Entry {
        int number;
        int offset;
    };
    bool renumber();
    // The three hint tables; `page_arrays` and `shared_arrays` are the byte
    // sizes of the per-page and per-object parts.
    std::string hint_tables(size_t& page_arrays, size_t& shared_arrays, size_t& thumbnail_at);
    // Each table appended to `s`; the first two answer the byte size of
    // their arrays.
    size_t page_offset_table(std::string& s) const;
    size_t shared_object_table(std::string& s) const;
    void thumbnail_table(std::string& s) const;
    bool write_linearization_dictionary();
    bool write_catalog();
    bool write_hint_stream();
    // Text `value` over the spaces at `position`, or a 32-bit big-endian
    // number; the storage goes back to its end.
    bool fill_text(int position, int64_t value);
    bool fill_text(int position, const std::string& value);
    bool fill_number(int position, int64_t value);
    // Before object 1, the first object after the first page: /E.
    bool mark_first_page_end(int number);
    // The lengths of the objects written since `first` against their
    // predictions; false after -13.
    bool check_lengths(size_t first, const char* where);
    void fail(int code, const char* where);

    std::vector<RstPDFLinearPage> pages_;
    std::vector<RstPDFLinearThumbnail> thumbnails_;
    int longest_run_;
    // Predicted lengths by new number.
    std::vector<int64_t> predicted_;
    int page_index_ = -1;
    size_t thumbnail_for_page_ = 0;
    size_t thumbnails_written_ = 0;
    size_t pages_done_ = 0;
    bool first_page_mode_ = false;
    bool in_base_initialize_ = false;
    bool mrc_page_ = false;
    bool image_page_ = false; // its single image still to come
    int first_count_ = 0;
    int total_ = 0;
    int info_ = 0;
    int pages_object_ = 0;
    int linearization_ = 0;
    int catalog_ = 0;
    int hint_ = 0;
    int hint_length_number_ = 0;
    // Placeholders and offsets.
    int at_h_ = 0, at_l_ = 0, at_e_ = 0, at_t_ = 0, at_prev_ = 0;
    int first_xref_ = 0, first_entries_ = 0;
    int hint_offset_ = 0, hint_length_offset_ = 0, hint_length_ = 0;
    int hint_data_ = 0;    // where the hint stream's data begins
    int thumbnail_at_ = 0; // the thumbnail table's offset within the data
    bool e_filled_ = false;
    int failure_ = 1;
    pdf_xref_table main_;
    pdf_xref_table first_;
    std::vector<Entry> entries_;
};
