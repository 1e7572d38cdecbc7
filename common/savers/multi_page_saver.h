// Savers that put every page of an event into one document (TIFF, PDF, Vmz).
// The format comes in through two steps, the document manager and the page
// writer; opening the file, counting pages, and the rule for a document that
// fails part-way are shared:
// - a page counts only when its writer succeeded (WritePage);
// - after a failed page the document is ended at once. When the manager could
//   close it at its last complete page, the file stays with those pages and is
//   listed as saved; when it could not, or the disk did not take every byte,
//   the file is removed. Either way the failed page gives false, which the
//   dialog reports as message 4103;
// - every complete page is put on the disk before the next begins, so that a
//   disk that fills later is no loss of it: the file is cut back to the
//   complete pages where the format allows (EndAtCommittedPage);
// - the document has no name until it is ended: it appears in the folder
//   only then, complete. A folder that went away meanwhile (removed, renamed,
//   replaced) fails the next page, and the document is written nowhere else.
#pragma once

#include <memory>
#include <string>

#include "common/savers/page_saver.h"
#include "imaging/core/file_storage.h"
#include "platform/paths/replace_file.h"

class RstWriteMultiPageManager;

class CMultiPageSaver : public CPageSaver {
public:
    using CPageSaver::CPageSaver;
    ~CMultiPageSaver() override;

    bool SavePage(HGLOBAL image, const TW_IMAGEINFO& info) override;
    // Completes the document before it is opened.
    bool OpenApplication() override;
    bool Finish() override;

protected:
    // The format's document manager over the file's storage; null after a
    // report when it cannot be made.
    virtual RstWriteMultiPageManager* CreateManager(OutputStorage* storage) = 0;
    // The page's writer into the document (it takes the reader over).
    virtual RstRoot* CreatePageWriter(RstRead* reader, RstWriteMultiPageManager* manager,
                                      const TW_IMAGEINFO& info) = 0;

    // A complete page reached the disk; the format notes what it needs to
    // end the document there.
    virtual void PageCommitted(RstWriteMultiPageManager*) {}
    // The file (`fd`, already cut to the committed pages' bytes) ends at the
    // last committed page; false where the format cannot end it there.
    virtual bool EndAtCommittedPage(int) { return false; }

private:
    bool StartDocument();
    bool CutToCommittedPages();

    std::string path_; // the name it gets, for messages
    std::unique_ptr<kv::paths::NewFile> file_;
    std::unique_ptr<BufferedFileOutputStorage> storage_;
    RstWriteMultiPageManager* manager_ = nullptr;
    // The document as it stood on the disk after its last complete page.
    int committed_bytes_ = 0;
    uint32_t committed_pages_ = 0;
};
