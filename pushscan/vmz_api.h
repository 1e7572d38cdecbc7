// Run-time binding of the document product's programming interface library.
// Nothing in the push-scan road calls it; the Vmz files are written by the
// imaging library's own writer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The library's path is the value "ApiLibrary" of
// HKLM\Software\Kelo Vekar\Plenkovar; without it the library counts as missing.
class CVmzApi {
public:
    CVmzApi();
    // Binds the library at `library_path` (empty: counts as missing).
    explicit CVmzApi(const std::string& library_path);
    ~CVmzApi();
    CVmzApi(const CVmzApi&) = delete;
    CVmzApi& operator=(const CVmzApi&) = delete;

    bool IsAvailable() const { return available_ != 0; }
    bool IsLoaded() const { return library_ != nullptr; }

    std::string GetInformation(int item);
    // Starts the product's program (information item 11).
    bool RunProgram();
    bool CreateFromImageFile(const std::string& image_file, const std::string& output_file);
    bool CreateBinder(const std::string& output_file, int32_t value);
    bool InsertIntoBinder(const std::string& binder_file, const std::string& document_file);
    bool MergeFiles(const std::vector<std::string>& files, const std::string& output_file);

    // The entry points, as the product publishes them.
    using GetInformationFn = int32_t (*)(int32_t item, char* buffer, int32_t size, void* extra);
    using CreateFromImageFileFn = int32_t (*)(const char* image, const char* output, void* option);
    using CreateBinderFn = int32_t (*)(const char* output, void* option);
    using InsertDocumentFn = int32_t (*)(void* handle, int32_t position, const char* document,
                                         void* extra);
    using GetDocumentInformationFn = int32_t (*)(void* handle, void* information);
    using OpenDocumentHandleFn = int32_t (*)(const char* file, void** handle, void* mode);
    using HandleCallFn = int32_t (*)(void* handle, void* extra);
    using MergeFilesFn = int32_t (*)(const char** files, int32_t count, const char* output,
                                     void* extra);

private:
    void Bind(const std::string& library_path);

    int32_t available_ = 0;
    void* library_ = nullptr;
    GetInformationFn get_information_ = nullptr;
    CreateFromImageFileFn create_from_image_file_ = nullptr;
    CreateBinderFn create_binder_ = nullptr;
    InsertDocumentFn insert_document_ = nullptr;
    GetDocumentInformationFn get_document_information_ = nullptr;
    OpenDocumentHandleFn open_document_handle_ = nullptr;
    HandleCallFn close_document_handle_ = nullptr;
    HandleCallFn save_document_ = nullptr;
    MergeFilesFn merge_files_ = nullptr;
};
