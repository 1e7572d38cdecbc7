/*
 * Carries out SANE calls in a separate host process, over a socket pair for requests and replies
 * and a shared memory block for scanned bytes. After Launch, a method that needs the host builds a
 * request, passes it through Call and decodes the reply. A broken connection, too long a silence
 * or a malformed reply ends in GiveUp, which kills the host, so that later requests fail at once.
 * Option descriptors and the option count are cached until an option is set, and a start's
 * parameters are kept for the next GetParameters.
 */
#include "platform/twain/sources/sane_host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>

#include "base/spawn_signals.h"
#include "platform/paths/paths.h"
#include "platform/twain/sane_frame.h"

extern char** environ;

namespace kv::twain {

namespace {

static_assert(kv::twain::kSaneReadChunk <= kv::twain::kSaneHostReadCap,
              "a read's bytes fit the frame block");

// The host lies beside the plugin that holds this code.
std::string HostProgram() {
    const std::string folder =
        kv::paths::module_folder(reinterpret_cast<const void*>(&HostProgram));
    // An empty folder stays empty, so Launch refuses instead of trying a path at the root.
    return folder.empty() ? std::string() : folder + "/kv-sane-host";
}

} // namespace

SaneHost::SaneHost(SaneWaitLimits limits, std::function<bool()> ending)
    : limits_(limits), ending_(std::move(ending)) {}

SaneHost::~SaneHost() {
    // A host still alive here is killed, not asked to exit, so a stuck backend cannot hold the
    // destructor for the full call limit.
    if (Alive())
        GiveUp(SaneWaitResult::Ended);
    if (block_ != nullptr)
        ::munmap(block_, blockSize_);
}

bool SaneHost::Launch() {
    const std::string program = HostProgram();
    if (program.empty())
        return false;
    // Above the host's own numbers, so that the dups below always make
    // copies without close-on-exec.
    const int block = ::memfd_create("kv-sane-frame", MFD_CLOEXEC);
    const int blockFd = block < 0 ? -1 : ::fcntl(block, F_DUPFD_CLOEXEC, kSaneHostFrameBlockFd + 1);
    if (block >= 0)
        ::close(block);
    // The block is a file to the kernel, so a limit on the size of the
    // files this program writes (a disk quota's stand-in) holds for it too.
    size_t size = kSaneHostReadCap;
    // Rounds down to whole blocks of 4096: a limit of 10000 gives 8192, and one below 4096 gives
    // 0, which the next check refuses. A smaller block still works, since Read asks for no more
    // than blockSize_.
    if (rlimit limit{}; ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        size = std::min<size_t>(size, static_cast<size_t>(limit.rlim_cur) / 4096 * 4096);
    if (blockFd < 0 || size == 0 || ::ftruncate(blockFd, static_cast<off_t>(size)) != 0) {
        if (blockFd >= 0)
            ::close(blockFd);
        return false;
    }
    void* mapped = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, blockFd, 0);
    int sv[2];
    if (mapped == MAP_FAILED || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
        if (mapped != MAP_FAILED)
            ::munmap(mapped, size);
        ::close(blockFd);
        return false;
    }
    // From here the mapping belongs to the object: the failure paths below close descriptors only,
    // and the destructor unmaps.
    block_ = static_cast<SANE_Byte*>(mapped);
    blockSize_ = size;
    // Moved above the host's numbers like the block. Otherwise the open of /dev/null or the first
    // dup2 could overwrite a descriptor that a later action still has to copy.
    const int theirs = ::fcntl(sv[1], F_DUPFD_CLOEXEC, kSaneHostFrameBlockFd + 1);
    ::close(sv[1]);
    if (theirs < 0) {
        ::close(sv[0]);
        ::close(blockFd);
        return false;
    }
    posix_spawn_file_actions_t actions;
    bool ok = posix_spawn_file_actions_init(&actions) == 0;
    if (ok) {
        // Only the socket goes to the host: no descriptor of this program
        // (a display connection, a lock file) may live on in it.
        ok = posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
             posix_spawn_file_actions_adddup2(&actions, theirs, kSaneHostSocketFd) == 0 &&
             posix_spawn_file_actions_adddup2(&actions, blockFd, kSaneHostFrameBlockFd) == 0 &&
             posix_spawn_file_actions_addclosefrom_np(&actions, kSaneHostFrameBlockFd + 1) == 0;
        const std::string parent = std::to_string(::getpid());
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(parent.c_str()),
                        nullptr};
        const kv::SpawnSignalDefaults attributes(/*own_group=*/true);
        pid_t pid = -1;
        if (ok &&
            ::posix_spawn(&pid, program.c_str(), &actions, attributes.get(), argv, environ) == 0)
            pid_ = pid;
        posix_spawn_file_actions_destroy(&actions);
    }
    ::close(theirs);
    ::close(blockFd);
    // This program's copies of the host's descriptors are closed by now, whether the spawn worked
    // or not. If the socket copy stayed open, the host's death would not show as an end of stream
    // in Receive.
    if (!Alive()) {
        ::close(sv[0]);
        return false;
    }
    // Made non-blocking so that send and recv return at once and all waiting happens in
    // SaneWaitFor, where the limits apply. The flag holds for this end of the pair only.
    fd_ = sv[0];
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    // Ready stands for no failure yet; GiveUp records a reason only while it is set.
    failure_ = SaneWaitResult::Ready;
    return true;
}

// After a reply that does not parse, the two sides may no longer agree on where they are, so the
// host is ended instead of asked again.
SANE_Status SaneHost::Malformed() {
    GiveUp(SaneWaitResult::Ended);
    return SANE_STATUS_IO_ERROR;
}

void SaneHost::GiveUp(SaneWaitResult why) {
    // The first reason stays, so a later GiveUp does not hide that the host had stalled.
    if (failure_ == SaneWaitResult::Ready)
        failure_ = why;
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // A process held in the kernel by its device may take a moment to go;
        // nothing here waits on it longer than that.
        Reap(std::chrono::seconds(1));
    }
    // Cleared even when the reap ran out of time, so nothing later signals or waits on this
    // number.
    pid_ = -1;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

// Polls because waitpid has no timeout of its own. The pause doubles from 50 microseconds (100,
// 200, 400) up to 20 milliseconds, so a quick exit is seen quickly and a slow one costs little.
bool SaneHost::Reap(std::chrono::milliseconds bound) {
    const auto deadline = SaneClock::now() + bound;
    std::chrono::microseconds pause(50);
    for (;;) {
        const pid_t r = ::waitpid(pid_, nullptr, WNOHANG);
        // An error other than an interruption, such as ECHILD when the child was already
        // collected, also counts as gone: there is nothing left to wait for.
        if (r == pid_ || (r < 0 && errno != EINTR))
            return true;
        if (SaneClock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::microseconds(20000));
    }
}

// Writes the whole message, going on from `at` after a partial send. `since` does not move with
// progress, so the limit covers the message as a whole.
bool SaneHost::Send(const std::vector<uint8_t>& message, SaneClock::time_point since) {
    size_t at = 0;
    while (at < message.size()) {
        // With MSG_NOSIGNAL a host that has gone gives an error here; the SIGPIPE raised otherwise
        // would by default end the application.
        const ssize_t n = ::send(fd_, message.data() + at, message.size() - at, MSG_NOSIGNAL);
        if (n > 0) {
            at += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            GiveUp(SaneWaitResult::Ended);
            return false;
        }
        // Reached when the socket's buffer is full: waits for room, then tries the send again.
        switch (const SaneWaitResult r = SaneWaitFor(fd_, POLLOUT, since, limits_, ending_)) {
        case SaneWaitResult::Ready:
        case SaneWaitResult::Ended:
            // The send after it tells.
            break;
        case SaneWaitResult::Stalled:
        case SaneWaitResult::Ending:
            GiveUp(r);
            return false;
        }
    }
    return true;
}

// Reads a four-byte length and then that many bytes of body, either of which may arrive in pieces.
// `have` counts within the current part: for a body of 12 it runs to 4, returns to 0 and runs to
// 12. The reply buffer is resized to the body alone.
bool SaneHost::Receive(std::vector<uint8_t>* reply, SaneClock::time_point since) {
    uint32_t length = 0;
    size_t have = 0;
    bool header = true;
    for (;;) {
        uint8_t* into = nullptr;
        size_t want = 0;
        if (header) {
            into = reinterpret_cast<uint8_t*>(&length) + have;
            want = sizeof length - have;
        } else {
            into = reply->data() + have;
            want = reply->size() - have;
        }
        const ssize_t n = want == 0 ? 0 : ::recv(fd_, into, want, 0);
        if (n > 0 || want == 0) {
            have += static_cast<size_t>(std::max<ssize_t>(n, 0));
            // Bytes that come are an answer coming: the limit counts from them.
            since = SaneClock::now();
            if (header && have == sizeof length) {
                // Checked before the resize, so a broken length cannot ask for up to 4 GiB.
                if (length > kSaneHostMessageCap) {
                    GiveUp(SaneWaitResult::Ended);
                    return false;
                }
                reply->resize(length);
                header = false;
                have = 0;
            }
            // Tested in the same pass that completes the header, so an empty body returns here.
            // Another recv would wait for bytes that are not coming.
            if (!header && have == reply->size())
                return true;
            continue;
        }
        if (n == 0) {
            // The host ended: its backend crashed or it was ended from outside.
            GiveUp(SaneWaitResult::Ended);
            return false;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            GiveUp(SaneWaitResult::Ended);
            return false;
        }
        switch (const SaneWaitResult r = SaneWaitFor(fd_, POLLIN, since, limits_, ending_)) {
        case SaneWaitResult::Ready:
        case SaneWaitResult::Ended:
            // Read on: what the host sent before it went still counts, and
            // the read after its last byte says that it went.
            break;
        case SaneWaitResult::Stalled:
        case SaneWaitResult::Ending:
            GiveUp(r);
            return false;
        }
    }
}

// Sends one request and waits for its one reply, which keeps the two sides in step. Both halves
// start from the same moment, so a slow send uses up part of the wait for the answer's first byte.
// On false the host is gone, either before the call or through GiveUp.
bool SaneHost::Call(SaneWireWriter& request, std::vector<uint8_t>* reply) {
    if (!Alive())
        return false;
    const auto since = SaneClock::now();
    return Send(request.Finish(), since) && Receive(reply, since);
}

SANE_Status SaneHost::Init(SANE_Int* version) {
    SaneWireWriter w(SaneHostOp::Init);
    int32_t st = 0, v = 0;
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    // AtEnd makes leftover bytes an error too, so a reply has to match the expected layout
    // exactly.
    if (!r.Word(&st) || !r.Word(&v) || !r.AtEnd())
        return Malformed();
    *version = v;
    return static_cast<SANE_Status>(st);
}

SANE_Status SaneHost::DeviceNames(std::vector<std::string>* names) {
    SaneWireWriter w(SaneHostOp::GetDevices);
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    int32_t st = 0, n = 0;
    if (!r.Word(&st) || !r.Word(&n) || n < 0)
        return Malformed();
    names->clear();
    for (int32_t i = 0; i < n; ++i) {
        std::optional<std::string> name, vendor, model, type;
        // Vendor, model and type are read only to bring the reader to the next device. A device
        // without a name is left out of the list.
        if (!r.String(&name) || !r.String(&vendor) || !r.String(&model) || !r.String(&type))
            return Malformed();
        if (name)
            names->push_back(std::move(*name));
    }
    return static_cast<SANE_Status>(st);
}

SANE_Status SaneHost::Open(const std::string& name) {
    SaneWireWriter w(SaneHostOp::Open);
    w.String(name.c_str());
    int32_t st = 0;
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    if (!r.Word(&st) || !r.AtEnd())
        return Malformed();
    return static_cast<SANE_Status>(st);
}

void SaneHost::Close() {
    SaneWireWriter w(SaneHostOp::Close);
    // The reply is not looked at, but it has to be taken off the socket, or the next call would
    // read it as its own.
    Call(w, &reply_);
}

void SaneHost::Exit() {
    SaneWireWriter w(SaneHostOp::Exit);
    // On failure there is nothing left to do: the host was not running or GiveUp has ended it.
    if (!Call(w, &reply_))
        return;
    // The host ends right after its answer.
    ::close(fd_);
    fd_ = -1;
    // Two seconds to end by itself, then a kill and at most one second more.
    if (!Reap(std::chrono::seconds(2))) {
        ::kill(pid_, SIGKILL);
        Reap(std::chrono::seconds(1));
    }
    pid_ = -1;
}

// The descriptor stays owned by this object. Null means that the host has no such option or that
// the call failed; only the first is cached, as an empty entry, so that it is not asked again.
const SANE_Option_Descriptor* SaneHost::OptionDescriptor(SANE_Int option) {
    if (auto it = descriptors_.find(option); it != descriptors_.end())
        return it->second ? &it->second->d : nullptr;
    SaneWireWriter w(SaneHostOp::OptionDescriptor);
    w.Word(option);
    if (!Call(w, &reply_))
        return nullptr;
    SaneWireReader r(reply_.data(), reply_.size());
    int32_t present = 0;
    // Allocated on its own, so the address handed out holds while the map changes and when the
    // descriptor moves to the retired list.
    auto d = std::make_unique<SaneWireDescriptor>();
    if (!r.Word(&present) || (present != 0 && !SaneWireTakeDescriptor(r, d.get())) || !r.AtEnd()) {
        Malformed();
        return nullptr;
    }
    if (present == 0)
        d.reset();
    auto& slot = descriptors_[option];
    slot = std::move(d);
    return slot ? &slot->d : nullptr;
}

SANE_Status SaneHost::ControlOption(SANE_Int option, SANE_Action action, void* value,
                                    SANE_Int* info) {
    if (info != nullptr)
        *info = 0;
    // In SANE, option 0 holds the number of options, which is answered here without a round trip
    // once known.
    if (option == 0 && action == SANE_ACTION_GET_VALUE && optionCount_) {
        *static_cast<SANE_Int*>(value) = *optionCount_;
        return SANE_STATUS_GOOD;
    }
    // Option 0 is a single SANE_Int, so its size is known without fetching a descriptor.
    size_t size = sizeof(SANE_Int);
    if (option != 0) {
        const SANE_Option_Descriptor* d = OptionDescriptor(option);
        // Null has two causes: with the host alive the option does not exist, otherwise the
        // connection failed.
        if (d == nullptr)
            return Alive() ? SANE_STATUS_INVAL : SANE_STATUS_IO_ERROR;
        // `value` must have room for the descriptor's size, since that many bytes are sent from it
        // and copied back into it.
        size = static_cast<size_t>(d->size);
    }
    if (action == SANE_ACTION_SET_AUTO || value == nullptr)
        size = 0;
    SaneWireWriter w(SaneHostOp::ControlOption);
    w.Word(option);
    w.Word(action);
    w.Bytes(value, size);
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    int32_t st = 0, got = 0;
    const uint8_t* bytes = nullptr;
    size_t n = 0;
    // The reply must carry as many bytes as the request did; this keeps the copy below within the
    // caller's buffer.
    if (!r.Word(&st) || !r.Word(&got) || !r.Bytes(&bytes, &n) || n != size || !r.AtEnd())
        return Malformed();
    if (n > 0)
        std::memcpy(value, bytes, n);
    if (info != nullptr)
        *info = got;
    // Done whatever the status and the info flags say, so no cached descriptor outlives an attempt
    // to set.
    if (action != SANE_ACTION_GET_VALUE) {
        // A set may change any option's descriptor; those handed out stay
        // valid, the next ask gets the new ones.
        for (auto& [i, d] : descriptors_)
            if (d)
                retired_.push_back(std::move(d));
        descriptors_.clear();
        optionCount_.reset();
    } else if (option == 0 && st == SANE_STATUS_GOOD) {
        optionCount_ = *static_cast<SANE_Int*>(value);
    }
    return static_cast<SANE_Status>(st);
}

// Leaves the AtEnd check to the caller, because in the reply to a start these words follow the
// start's own status.
bool SaneHost::TakeParameters(SaneWireReader& r, Parameters* out) {
    int32_t st = 0, format = 0, last = 0, bpl = 0, ppl = 0, lines = 0, depth = 0;
    if (!r.Word(&st) || !r.Word(&format) || !r.Word(&last) || !r.Word(&bpl) || !r.Word(&ppl) ||
        !r.Word(&lines) || !r.Word(&depth))
        return false;
    out->status = static_cast<SANE_Status>(st);
    // The format stays the number the backend gave: whoever reads it checks
    // it before taking it for one of the enumeration's values.
    static_assert(sizeof format == sizeof out->p.format);
    std::memcpy(&out->p.format, &format, sizeof format);
    out->p.last_frame = last;
    out->p.bytes_per_line = bpl;
    out->p.pixels_per_line = ppl;
    out->p.lines = lines;
    out->p.depth = depth;
    return true;
}

SANE_Status SaneHost::GetParameters(SANE_Parameters* p) {
    // Those the start brought, once.
    if (started_) {
        *p = started_->p;
        // This is the status of the parameters, apart from that of the start, so a good start can
        // still be followed by an error here. With the copy used up, the next call asks the host.
        const SANE_Status st = started_->status;
        started_.reset();
        return st;
    }
    SaneWireWriter w(SaneHostOp::GetParameters);
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    Parameters got;
    if (!TakeParameters(r, &got) || !r.AtEnd())
        return Malformed();
    *p = got.p;
    return got.status;
}

SANE_Status SaneHost::Start(bool newPage) {
    // Cleared before the request, so a failed start cannot leave the previous frame's parameters
    // to be taken for new ones.
    started_.reset();
    SaneWireWriter w(SaneHostOp::Start);
    w.Word(newPage ? 1 : 0);
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    int32_t st = 0;
    Parameters got;
    // Parameters follow a good status only; with any other, the status must be the whole reply.
    if (!r.Word(&st) || (st == SANE_STATUS_GOOD && !TakeParameters(r, &got)) || !r.AtEnd())
        return Malformed();
    if (st == SANE_STATUS_GOOD)
        started_ = got;
    return static_cast<SANE_Status>(st);
}

SANE_Status SaneHost::Read(SANE_Byte* buf, SANE_Int most, SANE_Int* len) {
    *len = 0;
    if (most <= 0)
        return SANE_STATUS_GOOD;
    // The host puts the bytes into the shared block, so one read can bring no more than that
    // holds. Callers must go by `len`, which may be less than they asked for.
    most = std::min(most, static_cast<SANE_Int>(blockSize_));
    SaneWireWriter w(SaneHostOp::Read);
    w.Word(most);
    if (!Call(w, &reply_))
        return SANE_STATUS_IO_ERROR;
    SaneWireReader r(reply_.data(), reply_.size());
    int32_t st = 0, n = 0;
    // The count comes from the other process; holding it to 0 through `most` keeps the copy inside
    // both the block and `buf`.
    if (!r.Word(&st) || !r.Word(&n) || n < 0 || n > most || !r.AtEnd())
        return Malformed();
    // The reply has only the status and count. The bytes are copied out now because the next read
    // uses the same block.
    if (n > 0)
        std::memcpy(buf, block_, static_cast<size_t>(n));
    *len = n;
    return static_cast<SANE_Status>(st);
}

// Returns once the host has answered. A failure is not reported here, but it leaves the host
// ended, so the next request fails.
void SaneHost::Cancel() {
    SaneWireWriter w(SaneHostOp::Cancel);
    Call(w, &reply_);
}

// Holds the caller until the host answers or the wait limits end it; as in Cancel, the outcome is
// not returned.
void SaneHost::Settle() {
    SaneWireWriter w(SaneHostOp::Settle);
    Call(w, &reply_);
}

} // namespace kv::twain
