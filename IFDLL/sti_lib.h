// CStiLib: the device's still-image driver library, bound at run time.
//
// The library's path is the machine-wide setting
// HKLM\Software\Kelo Vekar\Yarnstok "DeviceLibrary", by default the
// emulator installed beside the library, <prefix>/lib/kelovekar/libkvdevice.so
// (the configured prefix while the library runs from the build tree). Only an
// absolute path is loaded: a bare or relative name would make the loader
// search, and a library found that way would see every passcode.
#pragma once

#include <cstdint>
#include <string>

namespace yarnstok {

class CStiLib {
public:
    using StiCommandProc = uint32_t (*)(uint32_t code, void* data);
    using StiGetStatusProc = uint32_t (*)(void* status);

    CStiLib() = default;
    CStiLib(const CStiLib&) = delete;
    CStiLib& operator=(const CStiLib&) = delete;
    virtual ~CStiLib() { Free(); }

    // True when the library and both entry points are bound (loading them
    // when not yet loaded); on failure nothing stays loaded.
    bool Load();
    void Free();

    StiCommandProc Command() const { return command_; }
    StiGetStatusProc GetStatus() const { return status_; }

    // The configured path ("" when the setting is not an absolute path).
    static std::string LibraryPath();

private:
    void* module_ = nullptr;
    StiCommandProc command_ = nullptr;
    StiGetStatusProc status_ = nullptr;
};

} // namespace yarnstok
