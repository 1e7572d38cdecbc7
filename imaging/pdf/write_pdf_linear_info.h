// The first pass of linearised output. A linearised PDF has its first page's
// objects at the front and hint tables that tell a viewer where every page
// lies, so every object's final offset and length must be known before the
// first byte is written. This manager writes the whole document as a plain
// PDF into a private temporary file and records, object by object, its
// number, the numbers it refers to and its length. When it is released it
// reads that file back, page by page, and writes each page again through
// the second pass (RstWritePDFConvertLinearManager), which lays the
// linearised file out from the records into the caller's storage.
//
// The temporary file has no name: it is made unnamed (O_TMPFILE) in $TMPDIR
// (or /tmp), or where the file system cannot, named by mkstemp and unlinked
// at once. It is read back through its descriptor, so nobody can put
// another file in its place, and a killed process leaves nothing behind.
#pragma once

#include <memory>
#include <vector>

#include "imaging/core/file_storage.h"
#include "imaging/pdf/write_pdf_linear_records.h"
#include "imaging/pdf/write_pdf_manager.h"

// The temporary file, made before the manager over it and closed after it.
class RstPDFLinearTempFile {
public:
    RstPDFLinearTempFile(const RstPDFLinearTempFile&) = delete;
    RstPDFLinearTempFile& operator=(const RstPDFLinearTempFile&) = delete;
    // A reader of the file as written so far (flushed first), with a
    // position of its own; null when none can be made.
    std::unique_ptr<FileInputStorage> read_back() const;

protected:
    explicit RstPDFLinearTempFile(std::unique_ptr<BufferedFileOutputStorage> file)
        : file_(std::move(file)) {}
    ~RstPDFLinearTempFile();
    BufferedFileOutputStorage* temporary_storage() const { return file_.get(); }

private:
    std::unique_ptr<BufferedFileOutputStorage> file_;
};

class RstWritePDFGetLinearInfoManager : private RstPDFLinearTempFile, public RstWritePDFManager {
public:
    // Null after a report: -2 "RstWritePDFGetLinearInfoManager::create" for a
    // missing or failed storage; -1 "RstWritePDFGetLinearInfoManager::create()
    // --- failed to generate temporary file !" when no temporary file can be
    // made, -1 "RstWritePDFGetLinearInfoManager::create()" when it cannot be
    // opened or the manager cannot be made.
    static RstWritePDFGetLinearInfoManager* create(OutputStorage* storage, const RstPDFInfo* info);
    // Runs the second pass unless release or close did; removes the file.
    ~RstWritePDFGetLinearInfoManager() override;

    using RstPDFLinearTempFile::read_back;

    void write_page_object(const RstHeader& header, RstRoot* thumbnail, int resolution,
                           uint32_t rotation) override;
    bool write_thumbnail(RstRoot* reader) override;
    void write_image_page_contents(const RstHeader& header) override;
    // Only pages without objects: the pass takes single-image pages, which
    // it can read back (a canvas with objects: -3).
    bool write_mrc_page_contents(const RstHeader& header, RstMRCCanvas& canvas) override;
    void start_image(const RstHeader& header) override;
    void end_page() override;
    void end_file() override;
    void add_xref_entry(int number, int offset, int generation) override;

    // The records of the complete pages and their thumbnails.
    const std::vector<RstPDFLinearPage>& page_records() const { return pages_; }
    const std::vector<RstPDFLinearThumbnail>& thumbnail_records() const { return thumbnails_; }
    // The page options as each page was written (thumbnail flag cleared).
    const std::vector<RstWritePDFOptionCore>& page_options() const { return options_; }
    // The longest run of consecutive pages without a thumbnail.
    int longest_run_without_thumbnail() const;

protected:
    // Ends the temporary file and, when it holds a complete document, runs
    // the second pass into the caller's storage. Its failures become the
    // document's: release() answers them, document_complete() is false.
    void finish() override;

private:
    RstWritePDFGetLinearInfoManager(std::unique_ptr<BufferedFileOutputStorage> file,
                                    OutputStorage* output, const RstPDFInfo* info);
    struct Entry {
        int number;
        int offset;
    };
    // The objects the entries since the last slot began, each up to the
    // next one and the last up to the storage's position.
    std::vector<RstPDFLinearObject> objects_since(size_t first) const;
    // The page being written is taken back (the base drops it too).
    void drop_open_page();
    // The rewrite of every page into the second pass; 1 or the failure.
    int rewrite(RstWritePDFManager* second, InputStorage* input);
    int second_pass();

    OutputStorage* output_;
    std::vector<RstPDFLinearPage> pages_;
    std::vector<RstPDFLinearThumbnail> thumbnails_;
    std::vector<size_t> thumbnail_pages_; // the page index of each thumbnail
    std::vector<RstWritePDFOptionCore> options_;
    std::vector<Entry> entries_;
    bool open_page_ = false;
    bool image_open_ = false;
    int image_offset_ = 0;
    int image_number_ = 0;
    int image_length_number_ = 0;
    std::vector<int> image_references_;
    bool finished_ = false;
};
