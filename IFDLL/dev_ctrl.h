// CDevCtrl: one connection to the device over its driver library.
//
// Initialize opens the channel to the named device, Lock gives this
// connection the device's address book, then any number of status,
// password, read, write and delete operations, then Unlock and Dispose.
// Destruction undoes whatever is still open (Close). Every operation binds
// the library first (ABIF_ERR_NO_DEVICE_LIBRARY when it cannot) and logs
// its Start and End lines; no passcode reaches the log. A connection
// belongs to the one thread that runs its job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "IFDLL/abif_data.h"
#include "IFDLL/pab_data.h"
#include "IFDLL/sti_lib.h"

namespace yarnstok {

class CDevCtrl {
public:
    CDevCtrl() = default;
    CDevCtrl(const CDevCtrl&) = delete;
    CDevCtrl& operator=(const CDevCtrl&) = delete;
    virtual ~CDevCtrl() { Close(); }

    uint32_t Initialize(std::u16string_view device_name);
    uint32_t Lock();
    // ABIF_DEVICE_STATUS_BASE with the online state, or the library's result.
    uint32_t GetStatus();

    // lock receives the lock kind that applies (see CPabData::ParseCheckPasswordLock).
    uint32_t CheckPasswordLock(bool panel_lock, uint16_t& lock);
    uint32_t CheckPassword(uint16_t passcode, uint16_t lock);
    uint32_t ReadSpec(uint16_t passcode, uint16_t lock, PabSpec& spec);

    // Reads append to the container; they never clear it.
    uint32_t ReadEMail(const PabSpec& spec, CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t ReadFax(const PabSpec& spec, CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t ReadServerAddress(const PabSpec& spec, CAbifData& data, uint16_t passcode,
                               uint16_t lock);
    uint32_t ReadEMailSubject(const PabSpec& spec, CAbifData& data, uint16_t passcode,
                              uint16_t lock);
    uint32_t ReadEMailBody(const PabSpec& spec, CAbifData& data, uint16_t passcode, uint16_t lock);

    uint32_t WriteEMail(const CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t WriteFax(const CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t WriteServerAddress(const CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t WriteEMailSubject(const CAbifData& data, uint16_t passcode, uint16_t lock);
    uint32_t WriteEMailBody(const CAbifData& data, uint16_t passcode, uint16_t lock);

    uint32_t DeleteEMail(const CAbifData& data, const PabSpec& spec, uint16_t passcode,
                         uint16_t lock);
    uint32_t DeleteFax(const CAbifData& data, const PabSpec& spec, uint16_t passcode,
                       uint16_t lock);
    uint32_t DeleteServerAddress(const CAbifData& data, const PabSpec& spec, uint16_t passcode,
                                 uint16_t lock);

    // 0 without a call unless initialized (and, for Unlock, locked).
    uint32_t Unlock();
    uint32_t Dispose();
    // Unlock when locked, Dispose when initialized, free the library;
    // results are dropped.
    void Close();

    // One request and its answer: *answer_length receives the answer's
    // length, which is neither 0 nor above capacity on success.
    uint32_t Exchange(const uint8_t* request, size_t length, uint8_t* answer, size_t capacity,
                      size_t* answer_length);
    // One request without an answer.
    uint32_t Send(const uint8_t* request, size_t length);

    bool IsInitialized() const { return initialized_; }
    bool IsLocked() const { return locked_; }

private:
    CStiLib lib_;
    bool initialized_ = false;
    bool locked_ = false;
};

} // namespace yarnstok
