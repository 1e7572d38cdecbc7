/*
 * Loads a shared library at run time, resolves its C entry points by name and wraps them in calls
 * that take C++ strings. The constructor binds first and then queries the library to settle
 * availability once. The later wrappers don't consult that result: they test the library handle
 * and the function pointers they need, since a library may load and still lack some entry points.
 */
#include "pushscan/vmz_api.h"

#include <cstring>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/wait.h>

#include "base/spawn_signals.h"
#include "platform/registry/registry.h"

extern char** environ;

namespace {

std::string library_from_key_store() {
    namespace reg = kv::registry;
    reg::Key key;
    if (reg::open_key(reg::Hive::local_machine, "Software\\Kelo Vekar\\Plenkovar", key) !=
        reg::kSuccess) {
        // A key that can't be opened and a missing value both end as an empty path, which Bind
        // treats as no library.
        return {};
    }
    return key.query_string("ApiLibrary").value_or("");
}

template <class Fn> Fn bind(void* library, const char* name) {
    // dlsym gives null for a name the library doesn't export, so each pointer has to be tested
    // before it is called.
    return reinterpret_cast<Fn>(dlsym(library, name));
}

} // namespace

CVmzApi::CVmzApi() : CVmzApi(library_from_key_store()) {}

CVmzApi::CVmzApi(const std::string& library_path) {
    Bind(library_path);
    // This must follow Bind, because both queries go through the pointer bound there. One empty
    // answer is enough to make the object unavailable, though the library stays loaded.
    available_ = !GetInformation(1).empty() && !GetInformation(6).empty() ? 1 : 0;
}

CVmzApi::~CVmzApi() {
    if (library_) {
        // The bound pointers lead into this library and die with it. Copying is deleted, so no
        // second object can close the same handle.
        dlclose(library_);
    }
}

void CVmzApi::Bind(const std::string& library_path) {
    if (library_path.empty()) {
        return;
    }
    // RTLD_NOW makes a library with unresolved functions fail here rather than in the middle of a
    // later call; RTLD_LOCAL keeps its symbols from satisfying those of libraries loaded
    // afterwards.
    library_ = dlopen(library_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        return;
    }
    get_information_ = bind<GetInformationFn>(library_, "VMZ_GetInformation");
    create_from_image_file_ = bind<CreateFromImageFileFn>(library_, "VMZ_CreateVmzFromImageFile");
    create_binder_ = bind<CreateBinderFn>(library_, "VMZ_CreateBinder");
    insert_document_ = bind<InsertDocumentFn>(library_, "VMZ_InsertDocumentToBinder");
    get_document_information_ =
        bind<GetDocumentInformationFn>(library_, "VMZ_GetDocumentInformation");
    open_document_handle_ = bind<OpenDocumentHandleFn>(library_, "VMZ_OpenDocumentHandle");
    close_document_handle_ = bind<HandleCallFn>(library_, "VMZ_CloseDocumentHandle");
    save_document_ = bind<HandleCallFn>(library_, "VMZ_SaveDocument");
    merge_files_ = bind<MergeFilesFn>(library_, "VMZ_MergeVmzFiles");
}

std::string CVmzApi::GetInformation(int item) {
    // A library without the entry point answers like a missing one.
    if (!library_ || !get_information_) {
        return {};
    }
    // The first call passes no buffer and only asks for the size; a negative answer is a failure.
    int32_t size = get_information_(item, nullptr, 0, nullptr);
    if (size < 0) {
        return {};
    }
    // The extra zero byte keeps the text terminated even if the library fills all it was offered:
    // for a size of 5 the string has 6 bytes and the library is told 5. The text is then cut at
    // its first zero.
    std::string text(size_t(size) + 1, '\0');
    if (get_information_(item, text.data(), size, nullptr) < 0) {
        return {};
    }
    text.resize(std::strlen(text.c_str()));
    return text;
}

bool CVmzApi::RunProgram() {
    if (!library_) {
        return false;
    }
    std::string path = GetInformation(11);
    if (path.empty()) {
        return false;
    }
    // posix_spawn takes non-const argument pointers, hence data(); the null ends the list.
    char* argv[] = {path.data(), nullptr};
    pid_t pid;
    // The product's program runs on its own; nobody waits for it.
    const kv::SpawnSignalDefaults signals;
    // The path is used as it stands, with no search through PATH. True means the process was
    // created, not that the program went on to succeed.
    return posix_spawn(&pid, path.c_str(), nullptr, signals.get(), argv, environ) == 0;
}

bool CVmzApi::CreateFromImageFile(const std::string& image_file, const std::string& output_file) {
    if (!library_ || !create_from_image_file_) {
        return false;
    }
    // The first element equals the array's size in bytes, 8 x 4 = 32; the same holds for the 12, 8
    // and 40 in the arrays below.
    int32_t option[8] = {32, 1, 0, 0, 0, 0, 0, 0};
    return create_from_image_file_(image_file.c_str(), output_file.c_str(), option) == 0;
}

bool CVmzApi::CreateBinder(const std::string& output_file, int32_t value) {
    if (!library_ || !create_binder_) {
        return false;
    }
    int32_t option[3] = {12, value, 0};
    return create_binder_(output_file.c_str(), option) == 0;
}

bool CVmzApi::InsertIntoBinder(const std::string& binder_file, const std::string& document_file) {
    if (!library_) {
        return true;
    }
    // All five entry points are checked before the open, so a partly bound library can't leave a
    // document open with no means of closing it.
    if (!open_document_handle_ || !get_document_information_ || !insert_document_ ||
        !save_document_ || !close_document_handle_) {
        return false;
    }
    void* handle = nullptr;
    int32_t mode[2] = {8, 1};
    if (open_document_handle_(binder_file.c_str(), &handle, mode) != 0) {
        return false;
    }
    int32_t info[10] = {40};
    if (get_document_information_(handle, info) != 0) {
        close_document_handle_(handle, nullptr);
        return false;
    }
    // The insert runs only when info[4] is 1, at one past info[7]: a 3 there gives position 4. A
    // non-zero result closes the handle without saving.
    if (info[4] == 1 && insert_document_(handle, info[7] + 1, document_file.c_str(), nullptr)) {
        close_document_handle_(handle, nullptr);
        return false;
    }
    // A failed save still closes the handle: nothing else would.
    bool saved = save_document_(handle, nullptr) == 0;
    bool closed = close_document_handle_(handle, nullptr) == 0;
    return saved && closed;
}

bool CVmzApi::MergeFiles(const std::vector<std::string>& files, const std::string& output_file) {
    if (library_ && merge_files_ && !files.empty()) {
        // These pointers borrow the strings in files, so they hold only while that vector is
        // unchanged.
        std::vector<const char*> names;
        for (const std::string& f : files) {
            names.push_back(f.c_str());
        }
        merge_files_(names.data(), int32_t(names.size()), output_file.c_str(), nullptr);
    }
    return true;
}
