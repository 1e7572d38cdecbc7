// Page savers: each scanned page arrives as a DIB from the TWAIN session and
// leaves as a file in the output folder, named after the time and the page
// number. One saver lives for one button event. A file is written under no
// name (or a hidden ".<name>.part" where the file system has no unnamed
// files) and appears under its name only once it is complete and on the
// disk, the folder synced: a kill or a fault never leaves a part of a page
// or document under a name the user sees.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/savers/dib_page.h"
#include "common/savers/file_naming.h"
#include "imaging/core/header.h"
#include "imaging/core/node.h"
#include "platform/twain/twain.h"

class BufferedFileOutputStorage;
class OutputStorage;
class RstRead;
namespace kv::paths {
class NewFile;
}

class CPageSaver {
public:
    explicit CPageSaver(std::string extension, CPushScanClock* clock = nullptr);
    virtual ~CPageSaver();
    CPageSaver(const CPageSaver&) = delete;
    CPageSaver& operator=(const CPageSaver&) = delete;

    // True when the page was written and its file closed without error.
    virtual bool SavePage(HGLOBAL image, const TW_IMAGEINFO& info) = 0;
    // A check before acquisition; every saver of this system passes it.
    virtual bool Prepare() { return true; }
    // Opens the saved files with the desktop's application for them. True when
    // there is nothing to open or the opener started.
    virtual bool OpenApplication();
    // Completes what the event still holds open (a multi-page document). False
    // when it could not be completed: its file was removed, and the pages it
    // held are not saved.
    virtual bool Finish() { return true; }

    // True when the folder exists; the stored folder ends in one separator.
    bool SetFolder(const std::string& folder);
    // Removes the ".part" files of the program's own names that an earlier
    // run, killed before its end, left in the folder more than a minute ago.
    void RemoveAbandonedFiles();
    static bool FolderExists(const std::string& folder);
    void SetOpenApplication(int flag) { open_application_ = flag; }
    // Resolution used when neither the DIB nor the image information has one.
    void SetFallbackResolution(int dpi) { fallback_dpi_ = dpi; }

    const std::vector<std::string>& WrittenFiles() const { return written_; }
    uint32_t PageCounter() const { return page_; }
    const std::string& Folder() const { return folder_; }
    const std::string& FileName() const { return file_name_; }
    std::string FullPath() const { return folder_ + file_name_; }
    int XResolution() const { return x_dpi_; }
    int YResolution() const { return y_dpi_; }

protected:
    // Makes the page's reader (gray or RGB) over the DIB. False for a DIB the
    // savers cannot take.
    bool LoadDib(HGLOBAL image, const TW_IMAGEINFO& info);
    // The reader made by LoadDib; the caller takes it over.
    RstRead* TakeReader();
    void ReleaseReader() { reader_.reset(); }

    // Creates the page's file, named after the time and the page number
    // only when PublishPageFile puts it in place; FileName() is that name
    // meanwhile. Null, after a message, when no file could be made.
    std::unique_ptr<kv::paths::NewFile> CreatePageFile();
    // The stream the page's storage writes: one of the file's own by
    // default. A seam for streams that fail on purpose; null when none.
    virtual FILE* OpenPageStream(kv::paths::NewFile& file);
    // Gives the complete file its time-stamped name without replacing a
    // file: a name that exists meanwhile takes the next second and is tried
    // again. False, after a message, when the file cannot appear in the
    // folder (the folder went away, the disk failed); the file is then gone.
    bool PublishPageFile(kv::paths::NewFile& file);
    // The storage the writers see over the page's file. A seam for storages
    // that fail on purpose; the file storage itself by default.
    virtual OutputStorage* PageStorage(BufferedFileOutputStorage& file);
    // The one finishing step of every saver: hands the page's reader to the
    // writer that `create_writer` makes over it, drives the writer to its end,
    // ends it and collects its status. True when the page was written; a
    // failure is logged with the file's path. The reader is gone afterwards.
    bool WritePage(const std::function<RstRoot*(RstRead*)>& create_writer, const std::string& path);
    void RecordWritten(const std::string& path) { written_.push_back(path); }
    void AdvancePage() { ++page_; }

    // How the files are opened: the desktop opener, with every file once.
    virtual bool LaunchOpener(const std::vector<std::string>& files);

    bool wait_after_open_ = true;
    std::string extension_;

private:
    // The folder without its separator at the end.
    std::string FolderPath() const;

    CPushScanClock* clock_;
    uint32_t page_ = 1;
    uint32_t name_page_ = 1; // the page number in the name of the file being written
    std::string folder_;
    std::string file_name_;
    RstNodePtr reader_;
    DibPage dib_;
    int x_dpi_ = 72;
    int y_dpi_ = 72;
    int fallback_dpi_ = 300;
    PushScanTime time_;
    int open_application_ = 0;
    std::vector<std::string> written_;
};

// Savers that write one file per page (BMP, JPEG): the page's writer comes
// from CreateWriter, the rest of the road is shared.
class CFilePerPageSaver : public CPageSaver {
public:
    using CPageSaver::CPageSaver;
    bool SavePage(HGLOBAL image, const TW_IMAGEINFO& info) override;

protected:
    // The format's writer over the page's reader (which it takes over).
    virtual RstRoot* CreateWriter(RstRead* reader, OutputStorage* storage) = 0;
};

class CBmpPageSaver : public CFilePerPageSaver {
public:
    explicit CBmpPageSaver(CPushScanClock* clock = nullptr) : CFilePerPageSaver("bmp", clock) {}

protected:
    RstRoot* CreateWriter(RstRead* reader, OutputStorage* storage) override;
};

// One JFIF file per page: quality 75, no chroma subsampling.
class CJpegPageSaver : public CFilePerPageSaver {
public:
    explicit CJpegPageSaver(CPushScanClock* clock = nullptr) : CFilePerPageSaver("jpg", clock) {}

protected:
    RstRoot* CreateWriter(RstRead* reader, OutputStorage* storage) override;
};
