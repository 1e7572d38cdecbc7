// The Vmz document engine: takes pages and their coded data through a small
// state machine and hands the bytes of the file out in chunks through its
// ring. The caller asks GetProcessData what it wants next: 2 a chunk is ready
// (write it, ask again), 1 more input (PutData, or BufferEnd at its end),
// 16 the data object is out, 0 the document is out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "imaging/formats/vmz_disk.h"
#include "imaging/formats/vmz_doc.h"
#include "imaging/formats/vmz_ims_parse.h"
#include "imaging/formats/vmz_page.h"
#include "imaging/formats/vmz_ring.h"

// The engine's answers from 0x10000000 up are failures.
enum FmtLibVmzCode : int32_t {
    VMZ_OK = 0,
    VMZ_INPUT_WANTED = 1,
    VMZ_OUTPUT_READY = 2,
    VMZ_OBJECT_DONE = 16,
    VMZ_FAILURE_BASE = 0x10000000,
    VMZ_E_STATE = 0x10001001,
    VMZ_E_ARGUMENT = 0x10001002,
    VMZ_E_OUTPUT = 0x10001010,
    VMZ_E_STORE = 0x10001020,
    VMZ_E_DATA = 0x10001040,
    VMZ_E_RING = 0x10001080,
    VMZ_E_TOO_LARGE = 0x10001100,
    VMZ_E_MEMORY = 0x10002001,
};

// Data types of DataInit.
enum FmtLibVmzData { VMZ_DATA_NONE = 0, VMZ_DATA_IMAGE = 1, VMZ_DATA_THUMB = 2 };

class FmtLibVmz {
public:
    static constexpr int kRingSize = 2048;
    static constexpr int64_t kMaxDocument = 1073741824;

    enum State {
        IDLE = 0,
        TASK = 1,
        DOCUMENT = 2,
        PAGE = 3,
        IMAGE_SIZED = 4,
        IMAGE_UNSIZED = 5,
        IMAGE_OUT = 6,
        THUMB_ROWS = 7,
        THUMB_OUT = 8,
        IMS_DATA = 9,
        IMS_IMAGE_OUT = 10,
        IMS_THUMB_ROWS = 11,
        IMS_THUMB_OUT = 12,
    };

    // `index` tells apart the temporary files of engines that share a folder
    // within one process; the files also carry the process id and a serial.
    explicit FmtLibVmz(int index = 0);
    virtual ~FmtLibVmz();
    FmtLibVmz(const FmtLibVmz&) = delete;
    FmtLibVmz& operator=(const FmtLibVmz&) = delete;

    virtual int32_t TaskInit(int max_pages, int chunk_size);
    virtual int32_t TaskEnd();
    virtual int32_t SetTmpPath(const std::string& directory);
    virtual int32_t FileReset();
    virtual int32_t FileInit(int kind, bool reverse, const std::string& producer, int options);
    virtual int32_t FileEnd();
    // -1 for values a page cannot take or when no page is left.
    virtual int32_t PageInit(const VmzPageValues& values);
    virtual int32_t PageEnd();
    // The block's colour (0 bilevel, 1 gray, 2 colour) and compression (0, 3
    // MH, 4 MMR, 7 JPEG, 100 IMS) are normalised in place.
    virtual int32_t DataInit(int type, VmzDataBlock& block);
    virtual int32_t GetProcessData(const uint8_t** data, int* length);
    virtual int32_t PutData(const uint8_t* data, int length);
    virtual int32_t Reserved() { return 0; }
    virtual int32_t BufferEnd();
    // While an image of unknown size collects in a memory store: room for
    // `length` bytes at its end, which the caller fills and hands over with
    // PutDataInPlace instead of copying them in through PutData; null
    // otherwise (PutData then takes them).
    uint8_t* DataRoom(int length);
    int32_t PutDataInPlace(int length);

    // The largest piece PutData takes: a thumbnail row while thumbnail rows
    // are wanted, else the ring's size.
    int input_chunk_size() const;

    // The descriptor block and index that close the document after the
    // pages completed so far (a page under way is left out), appended to
    // `out`; the document being written is not touched. 0, or a failure.
    int32_t closing_bytes(std::vector<uint8_t>& out) const;
    int pages_completed() const { return int(completed_.size()); }

    int state() const { return state_; }
    int64_t output_count() const { return output_count_; }
    VmzDoc* doc() { return doc_.get(); }
    VmzDisk* data_store() { return data_.get(); }
    VmzDisk* image_store() { return image_.get(); }
    VmzImsParse* ims_parser() { return ims_.get(); }

private:
    void close_stores(bool remove);
    int32_t put_thumb_bytes(const uint8_t* data, int length);

    int index_;
    unsigned serial_;
    int state_ = IDLE;
    std::unique_ptr<VmzDoc> doc_;
    std::unique_ptr<VmzRing> ring_;
    std::unique_ptr<VmzDisk> data_;
    std::unique_ptr<VmzDisk> image_;
    std::unique_ptr<VmzImsParse> ims_; // over data_ and image_
    VmzInfo ims_declared_;
    std::vector<uint8_t> buffer_;
    int buffered_ = 0;
    VmzPage* page_ = nullptr;
    int64_t output_count_ = 0;
    int64_t input_count_ = 0;
    int thumb_row_ = 0;
    // What closing_bytes rebuilds the complete pages from.
    struct Completed {
        VmzPage page;
        int64_t image_offset = 0;
        int64_t thumb_offset = -1;
    };
    std::vector<Completed> completed_;
    Completed current_;
    int kind_ = 0;
    bool reverse_ = false;
    std::string producer_;
    int options_ = 0;
};
