/*
 * Unpacks the first member of a cabinet with libmspack into a temporary file that has a folder to
 * itself. Small guards own the decompressor and the opened cabinet, and TempFile owns its file and
 * folder, so an early return cleans up through destructors alone. Extraction works on a local
 * TempFile and moves it to the caller's only on success.
 */
#include "platform/cabinet/cabinet.h"

#include <mspack.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/paths/paths.h"

namespace kv::cabinet {

namespace {

struct Decompressor {
    mscab_decompressor* d = mspack_create_cab_decompressor(nullptr);
    ~Decompressor() {
        if (d)
            mspack_destroy_cab_decompressor(d);
    }
};

// Borrows the decompressor, which closing needs, so it must be declared after the Decompressor:
// destructors run in reverse order. cab is null when there is no decompressor or the file does not
// open.
struct OpenCabinet {
    mscab_decompressor* d;
    mscabd_cabinet* cab;
    OpenCabinet(mscab_decompressor* dec, const std::string& path)
        : d(dec), cab(dec ? dec->open(dec, path.c_str()) : nullptr) {}
    ~OpenCabinet() {
        if (cab)
            d->close(d, cab);
    }
};

} // namespace

// A moved-from std::string has unspecified contents, so both paths are cleared; otherwise the
// source's destructor could delete the file its new owner holds.
TempFile::TempFile(TempFile&& o) noexcept
    : path_(std::move(o.path_)), folder_(std::move(o.folder_)) {
    o.path_.clear();
    o.folder_.clear();
}

TempFile& TempFile::operator=(TempFile&& o) noexcept {
    if (this != &o) {
        reset();
        path_ = std::move(o.path_);
        folder_ = std::move(o.folder_);
        o.path_.clear();
        o.folder_.clear();
    }
    return *this;
}

bool TempFile::create(const std::string& prefix) {
    reset();
    std::string folder = kv::paths::make_private_temp_folder("kv-");
    if (folder.empty())
        return false;
    std::string tmpl = folder + "/" + prefix + "XXXXXX";
    // mkstemp replaces the X's inside tmpl itself, so tmpl is the real path only after this call.
    int fd = mkstemp(tmpl.data()); // mode 0600
    if (fd < 0) {
        rmdir(folder.c_str());
        return false;
    }
    close(fd);
    path_ = tmpl;
    folder_ = folder;
    return true;
}

// The file goes first because rmdir removes only an empty folder.
void TempFile::reset() noexcept {
    if (!path_.empty())
        unlink(path_.c_str());
    if (!folder_.empty())
        rmdir(folder_.c_str());
    path_.clear();
    folder_.clear();
}

bool is_cabinet(const std::string& path) {
    Decompressor dec;
    OpenCabinet cab(dec.d, path);
    return cab.cab != nullptr;
}

Extract extract_first_member(const std::string& cabinet_path, const std::string& prefix,
                             TempFile& out, std::string* member) {
    out.reset();
    Decompressor dec;
    OpenCabinet cab(dec.d, cabinet_path);
    if (!cab.cab)
        return Extract::not_cabinet;
    mscabd_file* first = cab.cab->files;
    if (!first)
        return Extract::failed;
    TempFile tmp;
    if (!tmp.create(prefix))
        return Extract::failed;
    if (dec.d->extract(dec.d, first, tmp.path().c_str()) != MSPACK_ERR_OK)
        return Extract::failed; // tmp removes the partial file
    // The name is stored in the open cabinet, so it is copied before cab closes on return.
    if (member)
        *member = first->filename ? first->filename : "";
    out = std::move(tmp);
    return Extract::done;
}

} // namespace kv::cabinet
