// The Vmz document manager: owns the document engine over the output storage
// (not owned) and pumps the engine's chunks into it. Pages are added by
// RstWriteVMZSRC; release() ends the document.
//
// A page that fails once the engine has taken it leaves a page that cannot
// be described. release() then builds the bytes that close the document after
// its last complete page (descriptor block and index). When the failed page
// put nothing into the storage, they are written and the document ends at its
// last complete page; otherwise the failure is recorded and the bytes go to
// the closing sink, so that the owner can cut the file back to
// committed_size() and append them, or remove it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/core/bases.h"
#include "imaging/formats/fmt_lib_vmz.h"
#include "imaging/formats/vmz_names.h"
#include "imaging/formats/write_vmz_src_param.h"

class OutputStorage;
class RstRead;

class RstWriteVMZManager : public RstWriteMultiPageManager {
public:
    static constexpr int kMaxPages = 999;
    static constexpr int kDocumentKind = 7;

    // A manager with its document started, or null after a report (-2 for a
    // missing storage, -1 for memory, the engine's failure mapped).
    static RstWriteVMZManager* create(OutputStorage* storage, const RstVMZNames& names);
    ~RstWriteVMZManager() override;

    bool start_page(const RstWriteVMZSRCParam& p);
    bool end_page();
    // The page's coded image: bytes read from the node, 0 after a report.
    int64_t put_image(RstRead* coded);
    // The page's 8-bit thumbnail raster: bytes read, 1 without one, 0 after
    // a report.
    int64_t put_thumbnail(RstRead* thumbnail);

    // The engine's answer mapped to a status, 1 for an answer that passes.
    static int status_of(int32_t answer);

    // Where release() leaves the closing bytes of a document it could not
    // close itself (not owned; null: nowhere).
    void set_closing_sink(std::vector<uint8_t>* sink) { sink_ = sink; }
    // The storage size after the last complete page.
    int64_t committed_size() const { return committed_; }
    FmtLibVmz* engine() { return engine_.get(); }

protected:
    // Ends the document; never throws. A failure is left as the last status
    // and recorded for release().
    void finish() override;

private:
    RstWriteVMZManager(OutputStorage* storage, const RstVMZNames& names);
    bool start_file();
    bool end_file();
    bool check(int32_t answer, const char* text);
    int32_t flush_output();
    int64_t process_data(RstRead* node);
    bool write_out(const uint8_t* data, int length);
    void end_at_committed_page();

    VmzDataBlock block_;
    std::unique_ptr<FmtLibVmz> engine_;
    bool ended_ = false;
    bool silent_ = false;
    std::string creator_;
    std::string temporary_directory_;
    int reverse_order_ = 0;
    int use_temporary_directory_ = 0;
    // A page the engine has taken and that has not ended.
    bool page_open_ = false;
    int64_t committed_ = 0;
    std::vector<uint8_t>* sink_ = nullptr;
};
