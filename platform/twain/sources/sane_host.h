// The SANE source's side of its backend host (kv-sane-host, beside the
// source's plugin): the sane_* calls, each sent to the host and its answer
// waited for within the limits of sane_call_wait.h. A host that ends (its
// backend crashed), answers nonsense or passes a limit is ended and counts
// as gone: every call after that fails at once and reaches no backend, and
// nothing of this process waits on it. The backend's threads, signal
// actions and crashes stay in the host.
#pragma once

#include <sane/sane.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/twain/sources/sane_call_wait.h"
#include "platform/twain/sources/sane_host_wire.h"

namespace kv::twain {

class SaneHost {
public:
    // `ending` says that the application is ending; it is asked on the
    // calling thread while a call waits.
    SaneHost(SaneWaitLimits limits, std::function<bool()> ending);
    // Ends the host if it still runs (without waiting on its backend).
    ~SaneHost();
    SaneHost(const SaneHost&) = delete;
    SaneHost& operator=(const SaneHost&) = delete;

    // Starts the host; false when it cannot be started.
    bool Launch();
    // False once the host has ended or been given up.
    bool Alive() const { return pid_ > 0; }
    // Why it was given up: the limits' result, or Ended for a host that
    // ended or answered what no host says.
    SaneWaitResult Failure() const { return failure_; }

    SANE_Status Init(SANE_Int* version);
    SANE_Status DeviceNames(std::vector<std::string>* names);
    SANE_Status Open(const std::string& name);
    void Close();
    // sane_exit, then the host ends.
    void Exit();

    // Valid until the host ends; a descriptor changes only when an option
    // is set, so they are asked once between sets.
    const SANE_Option_Descriptor* OptionDescriptor(SANE_Int option);
    // The value's size is the descriptor's (a word for option 0).
    SANE_Status ControlOption(SANE_Int option, SANE_Action action, void* value, SANE_Int* info);
    // Right after a start, the parameters the host asked for with it.
    SANE_Status GetParameters(SANE_Parameters* p);
    // `newPage` for a page's first frame, whose scan the host watches for
    // the threads it starts (Settle).
    SANE_Status Start(bool newPage);
    SANE_Status Read(SANE_Byte* buf, SANE_Int most, SANE_Int* len);
    void Cancel();
    // Returns once the threads the page's scan started have ended (bounded).
    void Settle();

private:
    // Sends a request and waits for its answer; false (with the host given
    // up) on anything but a whole answer in time.
    bool Call(SaneWireWriter& request, std::vector<uint8_t>* reply);
    bool Send(const std::vector<uint8_t>& message, SaneClock::time_point since);
    bool Receive(std::vector<uint8_t>* reply, SaneClock::time_point since);
    struct Parameters {
        SANE_Status status = SANE_STATUS_GOOD;
        SANE_Parameters p{};
    };
    static bool TakeParameters(SaneWireReader& r, Parameters* out);
    // Ends the host and forgets what it said.
    void GiveUp(SaneWaitResult why);
    // An answer that does not hold together: the host is given up.
    SANE_Status Malformed();
    // True once the host has ended and been waited for.
    bool Reap(std::chrono::milliseconds bound);

    SaneWaitLimits limits_;
    std::function<bool()> ending_;
    pid_t pid_ = -1;
    int fd_ = -1;
    SaneWaitResult failure_ = SaneWaitResult::Ready;
    std::vector<uint8_t> reply_;
    // The frame block the host puts a read's bytes in (sane_host_wire.h).
    SANE_Byte* block_ = nullptr;
    size_t blockSize_ = 0;
    std::optional<Parameters> started_;
    // What is known of the options since the last set.
    std::optional<SANE_Int> optionCount_;
    std::map<SANE_Int, std::unique_ptr<SaneWireDescriptor>> descriptors_;
    // Descriptors handed out before a set stay valid until the host ends.
    std::vector<std::unique_ptr<SaneWireDescriptor>> retired_;
};

} // namespace kv::twain
