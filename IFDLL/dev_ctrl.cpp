/*
 * Reads, writes and deletes address entries on a device by passing packets to the command entry of
 * a loaded library. A public call runs inside Operation, which loads the library and logs; Read or
 * Write then sizes the buffers, lets CPabData build the packet and hands it to Exchange or Send,
 * and Read has CPabData parse the answer. The flags initialized_ and locked_ remember what has to
 * be undone. Initialize comes first, then Lock; Unlock has to precede Dispose, because it sends
 * nothing once initialized_ is false. Close follows that order and frees the library last.
 */
#include "IFDLL/dev_ctrl.h"

#include <new>
#include <string>
#include <vector>

#include "IFDLL/dump_log.h"
#include "IFDLL/pab_command_block.h"
#include "IFDLL/utf16.h"

namespace yarnstok {

namespace {

// The second argument of the command entry depends on the code: the device name for initialize, a
// command block for a packet, and null for the other three.
constexpr uint32_t kCodeInitialize = 1;
constexpr uint32_t kCodeDispose = 2;
constexpr uint32_t kCodePacket = 6;
constexpr uint32_t kCodeLock = 8;
constexpr uint32_t kCodeUnlock = 9;

// STI_DEVICE_STATUS: size, status mask, online state, then words not read.
struct StiDeviceStatus {
    uint32_t size = sizeof(StiDeviceStatus);
    uint32_t mask = 1; // the online state
    uint32_t online = 0;
    uint32_t hardware = 0;
    uint32_t events = 0;
    uint32_t polling = 0;
};
// Six 32-bit words make 24 bytes. The library receives a pointer to this struct along with its
// size, so the layout must not change.
static_assert(sizeof(StiDeviceStatus) == 24);

// One operation between its Start and End lines: the library bound first,
// memory exhaustion turned into its result.
template <class F>
uint32_t Operation(CStiLib& lib, const char* name, F&& body, uint32_t success = ABIF_OK) {
    DumpLog().Info(CDumpLog::kDevice, "    %s: Start\n", name);
    uint32_t rc;
    try {
        // Load comes before body, so a body may use the library's entries without a check of its
        // own. An exception other than bad_alloc passes through, and then no End line is logged.
        rc = lib.Load() ? body() : ABIF_ERR_NO_DEVICE_LIBRARY;
    } catch (const std::bad_alloc&) {
        rc = ABIF_ERR_NO_MEMORY;
    }
    // success decides only how the result is logged; rc goes back to the caller unchanged.
    DumpLog().Result(rc == success, CDumpLog::kDevice, "    %s: End(0x%x)\n", name, rc);
    return rc;
}

} // namespace

uint32_t CDevCtrl::Exchange(const uint8_t* request, size_t length, uint8_t* answer, size_t capacity,
                            size_t* answer_length) {
    PabCommandBlock block;
    block.SetCommand(PAB_COMMAND_EXCHANGE);
    block.SetLength(uint32_t(length));
    // Two buffers, the request and the answer; Send passes one.
    block.SetBufferCount(2);
    block.SetRequest(request);
    block.SetAnswer(answer);
    block.SetCapacity(uint32_t(capacity));
    if (!lib_.Load())
        return ABIF_ERR_NO_DEVICE_LIBRARY;
    // A nonzero result of the library itself is returned as it is, before the device's status in
    // the block is looked at.
    if (const uint32_t rc = lib_.Command()(kCodePacket, block.bytes))
        return rc;
    if (block.Status() == 0x81)
        return ABIF_ERR_PASSCODE;
    // The three values are packed into one number above the base: class 1, detail 5 and status 2
    // give the low bits 0x010502.
    if (block.Status() != 0)
        return ABIF_DEVICE_ERROR_BASE | uint32_t(block.Class()) << 16 |
               uint32_t(block.Detail()) << 8 | block.Status();
    // The length is read after the command, as the size of the answer. On success it lies between
    // 1 and capacity; on failure *answer_length is left untouched.
    const uint32_t n = block.Length();
    if (n == 0 || n > capacity)
        return ABIF_ERR_DEVICE_DATA;
    *answer_length = n;
    return ABIF_OK;
}

uint32_t CDevCtrl::Send(const uint8_t* request, size_t length) {
    PabCommandBlock block;
    block.SetCommand(PAB_COMMAND_SEND);
    block.SetLength(uint32_t(length));
    block.SetBufferCount(1);
    block.SetRequest(request);
    if (!lib_.Load())
        return ABIF_ERR_NO_DEVICE_LIBRARY;
    // As in Exchange, the library's own result comes first and then the status of the block. No
    // answer is read, so a zero status is all that confirms a write or a delete.
    if (const uint32_t rc = lib_.Command()(kCodePacket, block.bytes))
        return rc;
    if (block.Status() == 0x81)
        return ABIF_ERR_PASSCODE;
    if (block.Status() != 0)
        return ABIF_DEVICE_ERROR_BASE | uint32_t(block.Class()) << 16 |
               uint32_t(block.Detail()) << 8 | block.Status();
    return ABIF_OK;
}

uint32_t CDevCtrl::Initialize(std::u16string_view device_name) {
    return Operation(lib_, "Initialize", [&] {
        // The copy gives the library a zero-terminated UTF-8 name in writable memory, which exists
        // only until this call returns.
        std::string name = Utf16ToUtf8(device_name);
        const uint32_t rc = lib_.Command()(kCodeInitialize, name.data());
        if (rc == 0)
            initialized_ = true;
        return rc;
    });
}

uint32_t CDevCtrl::Lock() {
    return Operation(lib_, "Lock", [&] {
        const uint32_t rc = lib_.Command()(kCodeLock, nullptr);
        // Set on success only, so a failed Lock leaves Close nothing to release. Unlock also wants
        // initialized_, so Initialize has to succeed before this.
        if (rc == 0)
            locked_ = true;
        return rc;
    });
}

uint32_t CDevCtrl::GetStatus() {
    return Operation(
        lib_, "GetStatus",
        [&] {
            StiDeviceStatus status;
            const uint32_t rc = lib_.GetStatus()(&status);
            // The low 24 bits of the online state are joined to the base, so a device that is
            // online gives base | 1 rather than ABIF_OK. Other states are logged as failures but
            // still returned, and an error of the library comes back without the base.
            return rc ? rc : ABIF_DEVICE_STATUS_BASE | (status.online & 0xFFFFFF);
        },
        ABIF_DEVICE_STATUS_BASE | 1);
}

namespace {

// An exchange of a request of request_size bytes into an answer buffer of
// answer_size, built by make and read by parse.
template <class Make, class Parse>
uint32_t Read(CDevCtrl& dev, size_t request_size, uint64_t answer_size, Make&& make,
              Parse&& parse) {
    // For several reads the size follows from a spec the device reported, so it is checked as a
    // 64-bit value before it is narrowed and allocated.
    if (answer_size > PAB_MAX_ANSWER_SIZE)
        return ABIF_ERR_DEVICE_DATA;
    std::vector<uint8_t> request(request_size);
    std::vector<uint8_t> answer(static_cast<size_t>(answer_size));
    // A request that cannot be built ends the operation before anything reaches the device.
    if (const uint32_t rc = make(request.data(), request.size()))
        return rc;
    size_t length = 0;
    if (const uint32_t rc =
            dev.Exchange(request.data(), request.size(), answer.data(), answer.size(), &length))
        return rc;
    // parse gets the length that came back, which may be less than the size of the buffer.
    return parse(answer.data(), length);
}

// A send of a packet of size bytes built by make.
template <class Make> uint32_t Write(CDevCtrl& dev, uint64_t size, Make&& make) {
    // Send passes the length on as 32 bits; without this check a size of 0x100000010 would go out
    // as 0x10.
    if (size > 0xFFFFFFFFu)
        return ABIF_ERR_LIMIT;
    std::vector<uint8_t> packet(static_cast<size_t>(size));
    if (const uint32_t rc = make(packet.data(), packet.size()))
        return rc;
    return dev.Send(packet.data(), packet.size());
}

} // namespace

// The request carries neither passcode nor lock, unlike the others built here. The answer is
// parsed into lock, with panel_lock as a further input to the parser.
uint32_t CDevCtrl::CheckPasswordLock(bool panel_lock, uint16_t& lock) {
    return Operation(lib_, "CheckPasswordLock", [&] {
        return Read(
            *this, PAB_CHECK_PASSWORD_REQUEST_SIZE, PAB_PASSWORD_ANSWER_SIZE,
            [&](uint8_t* o, size_t n) { return CPabData::MakeCheckPasswordLock(o, n); },
            [&](const uint8_t* a, size_t n) {
                return CPabData::ParseCheckPasswordLock(a, n, panel_lock, lock);
            });
    });
}

uint32_t CDevCtrl::CheckPassword(uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "CheckPassword", [&] {
        return Read(
            *this, PAB_CHECK_PASSWORD_REQUEST_SIZE, PAB_PASSWORD_ANSWER_SIZE,
            [&](uint8_t* o, size_t n) { return CPabData::MakeCheckPassword(passcode, lock, o, n); },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseCheckPassword(a, n); });
    });
}

// Fills the spec that the e-mail, fax and server address reads and the deletes take as input, so
// it has to run before them.
uint32_t CDevCtrl::ReadSpec(uint16_t passcode, uint16_t lock, PabSpec& spec) {
    return Operation(lib_, "ReadSpec", [&] {
        return Read(
            *this, PAB_READ_SPEC_REQUEST_SIZE, PAB_SPEC_ANSWER_SIZE,
            [&](uint8_t* o, size_t n) { return CPabData::MakeReadSpec(passcode, lock, o, n); },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseSpec(a, n, spec); });
    });
}

uint32_t CDevCtrl::ReadEMail(const PabSpec& spec, CAbifData& data, uint16_t passcode,
                             uint16_t lock) {
    return Operation(lib_, "ReadEMail", [&] {
        // The size of the answer buffer and the request are both worked out from spec, so the two
        // must agree on what is asked for.
        return Read(
            *this, PAB_READ_PAIR_REQUEST_SIZE, CPabData::EMailAnswerSize(spec),
            [&](uint8_t* o, size_t n) {
                return CPabData::MakeReadEMail(passcode, lock, spec, o, n);
            },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseEMail(a, n, data); });
    });
}

uint32_t CDevCtrl::ReadFax(const PabSpec& spec, CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "ReadFax", [&] {
        return Read(
            *this, PAB_READ_PAIR_REQUEST_SIZE, CPabData::FaxAnswerSize(spec),
            [&](uint8_t* o, size_t n) { return CPabData::MakeReadFax(passcode, lock, spec, o, n); },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseFax(a, n, data); });
    });
}

uint32_t CDevCtrl::ReadServerAddress(const PabSpec& spec, CAbifData& data, uint16_t passcode,
                                     uint16_t lock) {
    return Operation(lib_, "ReadServerAddress", [&] {
        return Read(
            *this, PAB_READ_ONE_REQUEST_SIZE, CPabData::ServerAddressAnswerSize(spec),
            [&](uint8_t* o, size_t n) {
                return CPabData::MakeReadServerAddress(passcode, lock, spec, o, n);
            },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseServerAddress(a, n, data); });
    });
}

// The spec is not consulted, because the subject's answer has a constant size; the same goes for
// the body.
uint32_t CDevCtrl::ReadEMailSubject(const PabSpec&, CAbifData& data, uint16_t passcode,
                                    uint16_t lock) {
    return Operation(lib_, "ReadEMailSubject", [&] {
        return Read(
            *this, PAB_READ_ONE_REQUEST_SIZE, PAB_SUBJECT_ANSWER_SIZE,
            [&](uint8_t* o, size_t n) {
                return CPabData::MakeReadEMailSubject(passcode, lock, o, n);
            },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseEMailSubject(a, n, data); });
    });
}

uint32_t CDevCtrl::ReadEMailBody(const PabSpec&, CAbifData& data, uint16_t passcode,
                                 uint16_t lock) {
    return Operation(lib_, "ReadEMailBody", [&] {
        return Read(
            *this, PAB_READ_ONE_REQUEST_SIZE, PAB_BODY_ANSWER_SIZE,
            [&](uint8_t* o, size_t n) { return CPabData::MakeReadEMailBody(passcode, lock, o, n); },
            [&](const uint8_t* a, size_t n) { return CPabData::ParseEMailBody(a, n, data); });
    });
}

uint32_t CDevCtrl::WriteEMail(const CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "WriteEMail", [&] {
        // The size is computed from data first and the packet is then built into exactly that many
        // bytes. A change to the layout in one of the two CPabData functions needs the same change
        // in the other; this holds for the other writes too.
        return Write(*this, CPabData::WriteEMailSize(data), [&](uint8_t* o, size_t n) {
            return CPabData::MakeWriteEMail(passcode, lock, data, o, n);
        });
    });
}

uint32_t CDevCtrl::WriteFax(const CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "WriteFax", [&] {
        return Write(*this, CPabData::WriteFaxSize(data), [&](uint8_t* o, size_t n) {
            return CPabData::MakeWriteFax(passcode, lock, data, o, n);
        });
    });
}

uint32_t CDevCtrl::WriteServerAddress(const CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "WriteServerAddress", [&] {
        return Write(*this, CPabData::WriteServerAddressSize(data), [&](uint8_t* o, size_t n) {
            return CPabData::MakeWriteServerAddress(passcode, lock, data, o, n);
        });
    });
}

uint32_t CDevCtrl::WriteEMailSubject(const CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "WriteEMailSubject", [&] {
        return Write(*this, CPabData::WriteEMailSubjectSize(data), [&](uint8_t* o, size_t n) {
            return CPabData::MakeWriteEMailSubject(passcode, lock, data, o, n);
        });
    });
}

uint32_t CDevCtrl::WriteEMailBody(const CAbifData& data, uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "WriteEMailBody", [&] {
        return Write(*this, CPabData::WriteEMailBodySize(data), [&](uint8_t* o, size_t n) {
            return CPabData::MakeWriteEMailBody(passcode, lock, data, o, n);
        });
    });
}

uint32_t CDevCtrl::DeleteEMail(const CAbifData& data, const PabSpec& spec, uint16_t passcode,
                               uint16_t lock) {
    return Operation(lib_, "DeleteEMail", [&] {
        // A delete is sent like a write, but both its size and its content depend on the spec as
        // well as on the data, so the two calls must get the same spec.
        return Write(*this, CPabData::DeleteEMailSize(data, spec), [&](uint8_t* o, size_t n) {
            return CPabData::MakeDeleteEMail(passcode, lock, data, spec, o, n);
        });
    });
}

uint32_t CDevCtrl::DeleteFax(const CAbifData& data, const PabSpec& spec, uint16_t passcode,
                             uint16_t lock) {
    return Operation(lib_, "DeleteFax", [&] {
        return Write(*this, CPabData::DeleteFaxSize(data, spec), [&](uint8_t* o, size_t n) {
            return CPabData::MakeDeleteFax(passcode, lock, data, spec, o, n);
        });
    });
}

uint32_t CDevCtrl::DeleteServerAddress(const CAbifData& data, const PabSpec& spec,
                                       uint16_t passcode, uint16_t lock) {
    return Operation(lib_, "DeleteServerAddress", [&] {
        return Write(*this, CPabData::DeleteServerAddressSize(data, spec),
                     [&](uint8_t* o, size_t n) {
                         return CPabData::MakeDeleteServerAddress(passcode, lock, data, spec, o, n);
                     });
    });
}

uint32_t CDevCtrl::Unlock() {
    return Operation(lib_, "Unlock", [&]() -> uint32_t {
        // With nothing to release this succeeds without a command, although Operation has by then
        // loaded the library.
        if (!initialized_ || !locked_)
            return ABIF_OK;
        const uint32_t rc = lib_.Command()(kCodeUnlock, nullptr);
        // Cleared whatever the result, so a failed unlock is not tried again by Close.
        locked_ = false;
        return rc;
    });
}

uint32_t CDevCtrl::Dispose() {
    return Operation(lib_, "Dispose", [&]() -> uint32_t {
        if (!initialized_)
            return ABIF_OK;
        const uint32_t rc = lib_.Command()(kCodeDispose, nullptr);
        // Also cleared on failure, so a second Dispose sends nothing. locked_ is not touched here,
        // and a lock still held could no longer be released through Unlock.
        initialized_ = false;
        return rc;
    });
}

void CDevCtrl::Close() {
    // The flags are tested here as well, so that closing an unused object neither loads the
    // library nor logs an operation. Results are dropped, and a failed unlock does not keep
    // Dispose from running.
    if (initialized_ && locked_)
        Unlock();
    if (initialized_)
        Dispose();
    // Last, because both commands above go through the library.
    lib_.Free();
}

} // namespace yarnstok
