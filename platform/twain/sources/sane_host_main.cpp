// kv-sane-host: the process a SANE backend runs in. The SANE source starts
// it, one per open device, with its end of a socket as descriptor 3, and
// asks it for the sane_* calls one at a time (sane_host_wire.h). Whatever the
// backend does here stays here: the threads it starts, the signal actions
// they set, a crash, a call that never returns. The source waits on each
// answer for a limited time and, past it, ends this process.
//
// Reads are blocking: the source's wait on the socket is what bounds them,
// so no backend needs a non-blocking mode or a select descriptor for it.
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/read_all.h"
#include "base/write_all.h"
#include "platform/twain/sane_frame.h"
#include "platform/twain/sources/process_threads.h"
#include "platform/twain/sources/sane_host_wire.h"
#include "platform/twain/sources/sane_library.h"
#include "platform/twain/sources/thread_unwinder.h"

namespace {

using kv::twain::kSaneHostFrameBlockFd;
using kv::twain::kSaneHostSocketFd;
using kv::twain::SaneHostOp;
using kv::twain::SaneWireReader;
using kv::twain::SaneWireWriter;

// How long a read gathers the bytes a backend has at hand before it answers.
constexpr std::chrono::milliseconds kGather{20};

// The next request; false once the source has gone or sent one too long.
bool NextRequest(std::vector<uint8_t>* payload) {
    uint32_t n = 0;
    if (!kv::ReadAll(kSaneHostSocketFd, &n, sizeof n) || n == 0 ||
        n > kv::twain::kSaneHostMessageCap)
        return false;
    payload->resize(n);
    return kv::ReadAll(kSaneHostSocketFd, payload->data(), n);
}

// Read through its bytes: a backend may set any number there.
bool IsColourFrame(const SANE_Frame& f) {
    int v = 0;
    static_assert(sizeof v == sizeof f);
    std::memcpy(&v, &f, sizeof v);
    return v == SANE_FRAME_RED || v == SANE_FRAME_GREEN || v == SANE_FRAME_BLUE;
}

class Host {
public:
    Host(const kv::twain::SaneLibrary& sane, SANE_Byte* block, size_t blockSize)
        : sane_(sane), block_(block), blockSize_(blockSize) {}

    // Answers one request; false when the host is to end (after the exit,
    // or on a request that does not hold together).
    bool Serve(const std::vector<uint8_t>& request) {
        SaneWireReader r(request.data(), request.size());
        uint8_t op = 0;
        if (!r.Byte(&op))
            return false;
        SaneWireWriter& w = reply_;
        w.Reset();
        switch (static_cast<SaneHostOp>(op)) {
        case SaneHostOp::Init: {
            SANE_Int version = 0;
            w.Word(sane_.init(&version, nullptr));
            w.Word(version);
            break;
        }
        case SaneHostOp::GetDevices: {
            const SANE_Device** list = nullptr;
            const SANE_Status st = sane_.get_devices(&list, SANE_FALSE);
            w.Word(st);
            int32_t n = 0;
            while (st == SANE_STATUS_GOOD && list != nullptr && list[n] != nullptr)
                ++n;
            w.Word(n);
            for (int32_t i = 0; i < n; ++i) {
                w.String(list[i]->name);
                w.String(list[i]->vendor);
                w.String(list[i]->model);
                w.String(list[i]->type);
            }
            break;
        }
        case SaneHostOp::Open: {
            std::optional<std::string> name;
            if (!r.String(&name) || !name || handle_ != nullptr)
                return false;
            w.Word(sane_.open(name->c_str(), &handle_));
            break;
        }
        case SaneHostOp::Close:
            if (handle_ != nullptr)
                sane_.close(handle_);
            handle_ = nullptr;
            break;
        case SaneHostOp::Exit:
            sane_.exit();
            Reply(w);
            return false;
        case SaneHostOp::OptionDescriptor: {
            int32_t option = 0;
            if (!r.Word(&option) || handle_ == nullptr)
                return false;
            const SANE_Option_Descriptor* d = sane_.get_option_descriptor(handle_, option);
            w.Word(d != nullptr);
            if (d != nullptr)
                kv::twain::SaneWirePutDescriptor(w, *d);
            break;
        }
        case SaneHostOp::ControlOption:
            if (!ControlOption(r, w))
                return false;
            break;
        case SaneHostOp::GetParameters:
            if (handle_ == nullptr)
                return false;
            PutParameters(w);
            break;
        case SaneHostOp::Start: {
            int32_t newPage = 0;
            if (!r.Word(&newPage) || handle_ == nullptr)
                return false;
            if (newPage != 0)
                threadsBefore_ = kv::twain::ProcessThreads();
            // A three-pass frame's colour as the backend states it before
            // the frame starts. Once it has started, a server on the network
            // (saned) reads the frame ahead of its client, and a backend that
            // has sent a colour whole then describes the next one: the next
            // page's first colour after its last, as its parameters of
            // the frame begun. Before the start nothing has been read.
            SANE_Parameters before{};
            const bool known = sane_.get_parameters(handle_, &before) == SANE_STATUS_GOOD;
            pending_.reset();
            const SANE_Status st = sane_.start(handle_);
            w.Word(st);
            if (st == SANE_STATUS_GOOD)
                PutParameters(w, known ? &before : nullptr);
            break;
        }
        case SaneHostOp::Read: {
            int32_t most = 0;
            if (!r.Word(&most) || most < 1 || static_cast<size_t>(most) > blockSize_ ||
                handle_ == nullptr)
                return false;
            // The status that ended the last answer's bytes comes now, with
            // none, and the backend is not asked again past it.
            if (pending_) {
                w.Word(*pending_);
                w.Word(0);
                pending_.reset();
                break;
            }
            const ReadAnswer a = ReadInto(most);
            w.Word(a.status);
            w.Word(static_cast<int32_t>(a.bytes));
            break;
        }
        case SaneHostOp::Cancel:
            pending_.reset();
            if (handle_ != nullptr)
                sane_.cancel(handle_);
            break;
        case SaneHostOp::Settle:
            // A backend that reads through a thread of its own cancels it
            // once the page's last byte has been taken, and an asynchronous
            // cancel can catch that thread inside the allocator, leaving its
            // lock held for ever. So the last byte is asked for once the
            // threads the scan started have ended on their own (bounded,
            // for backends whose thread outlives the frame).
            kv::twain::WaitForNewThreadsToEnd(threadsBefore_, std::chrono::seconds(2));
            break;
        default:
            return false;
        }
        return Reply(w);
    }

private:
    // SIGPIPE is ignored here: a source gone fails the write.
    static bool Reply(SaneWireWriter& w) {
        const std::vector<uint8_t>& m = w.Finish();
        return kv::WriteAll(kSaneHostSocketFd, m.data(), m.size());
    }

    struct ReadAnswer {
        SANE_Status status = SANE_STATUS_GOOD;
        size_t bytes = 0;
    };

    // Reads into the frame block, for as long as the backend has bytes at
    // hand and up to `most`, so that a fast scanner's page crosses in a few
    // answers rather than one per piece the backend hands out; a slow one's
    // bytes go as they come, at most a moment later. A status that ends the
    // bytes (the frame's end, a failure) waits for the next read when bytes
    // came before it. A backend that answers nothing without end is given up
    // here, where its reads cost no trip over the socket each: an answer of
    // no bytes says that.
    ReadAnswer ReadInto(int32_t most) {
        using Clock = std::chrono::steady_clock;
        const auto began = Clock::now();
        ReadAnswer a;
        int empty = 0;
        while (a.bytes < static_cast<size_t>(most)) {
            const SANE_Int room = most - static_cast<SANE_Int>(a.bytes);
            SANE_Int len = 0;
            SANE_Status st = sane_.read(handle_, block_ + a.bytes, room, &len);
            // A length the backend made up is not passed on as bytes.
            if (st == SANE_STATUS_GOOD && (len < 0 || len > room))
                st = SANE_STATUS_IO_ERROR;
            if (st != SANE_STATUS_GOOD) {
                if (a.bytes == 0)
                    a.status = st;
                else
                    pending_ = st;
                break;
            }
            if (len == 0) {
                if (a.bytes > 0 || ++empty >= kv::twain::kSaneMaxEmptyReads)
                    break;
                continue;
            }
            a.bytes += static_cast<size_t>(len);
            if (Clock::now() - began >= kGather)
                break;
        }
        return a;
    }

    // The parameters of the frame begun; a colour frame's colour and place
    // as `before` its start stated them, where that named a colour too.
    void PutParameters(SaneWireWriter& w, const SANE_Parameters* before = nullptr) {
        SANE_Parameters p{};
        w.Word(sane_.get_parameters(handle_, &p));
        if (before != nullptr && IsColourFrame(p.format) && IsColourFrame(before->format)) {
            p.format = before->format;
            p.last_frame = before->last_frame;
        }
        int format = 0;
        static_assert(sizeof format == sizeof p.format);
        std::memcpy(&format, &p.format, sizeof format);
        w.Word(format);
        w.Word(p.last_frame);
        w.Word(p.bytes_per_line);
        w.Word(p.pixels_per_line);
        w.Word(p.lines);
        w.Word(p.depth);
    }

    bool ControlOption(SaneWireReader& r, SaneWireWriter& w) {
        int32_t option = 0, action = 0;
        const uint8_t* value = nullptr;
        size_t size = 0;
        if (!r.Word(&option) || !r.Word(&action) || !r.Bytes(&value, &size) || handle_ == nullptr)
            return false;
        // The backend reads and writes as many bytes as its descriptor says,
        // whatever the source sent: the buffer holds at least that, and a
        // NUL after it for a string that filled it.
        size_t room = size;
        if (option > 0)
            if (const SANE_Option_Descriptor* d = sane_.get_option_descriptor(handle_, option))
                room = std::max(room, static_cast<size_t>(std::max<SANE_Int>(d->size, 0)));
        room = std::max(room, sizeof(SANE_Word));
        value_.assign(room + 1, 0);
        if (size > 0)
            std::memcpy(value_.data(), value, size);
        SANE_Int info = 0;
        const SANE_Status st =
            sane_.control_option(handle_, option, static_cast<SANE_Action>(action),
                                 action == SANE_ACTION_SET_AUTO ? nullptr : value_.data(), &info);
        // A set that changed the options wants their descriptors read again
        // before the next call (SANE's net backend refuses every call until
        // then); the source asks for those it needs anew.
        if ((info & SANE_INFO_RELOAD_OPTIONS) != 0)
            sane_.get_option_descriptor(handle_, 0);
        w.Word(st);
        w.Word(info);
        w.Bytes(value_.data(), size);
        return true;
    }

    const kv::twain::SaneLibrary& sane_;
    SANE_Handle handle_ = nullptr;
    std::set<long> threadsBefore_;
    SANE_Byte* block_;
    size_t blockSize_;
    std::optional<SANE_Status> pending_;
    std::vector<uint8_t> value_;
    SaneWireWriter reply_;
};

// The host lives only as long as the program that started it: when that
// program ends, however it ends, the host is ended too rather than keep a
// scanner open.
bool FollowParent(const char* parent) {
    char* end = nullptr;
    const long pid = std::strtol(parent, &end, 10);
    if (end == parent || *end != '\0' || pid <= 0)
        return false;
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
        return false;
    // The parent may have gone before the request above took hold.
    return ::getppid() == static_cast<pid_t>(pid);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || !FollowParent(argv[1])) {
        std::fprintf(stderr, "kv-sane-host: started by the SANE source only\n");
        return 2;
    }
    // A write to a server that went away is an error the backend reports,
    // not this process's end; and the signals that ask a program to stop are
    // its parent's to act on (a terminal's Ctrl-C reaches the whole group).
    ::signal(SIGPIPE, SIG_IGN);
    for (int s : {SIGINT, SIGHUP, SIGTERM, SIGQUIT})
        ::signal(s, SIG_IGN);
    // Before libsane, whose backends may start threads as they load.
    kv::twain::LoadThreadUnwinder();
    const kv::twain::SaneLibrary* sane = kv::twain::CurrentSaneLibrary();
    if (sane == nullptr) {
        std::fprintf(stderr, "kv-sane-host: the SANE library could not be loaded\n");
        return 2;
    }
    // The block is as large as the source could make it.
    struct stat st {};
    void* block = MAP_FAILED;
    if (::fstat(kSaneHostFrameBlockFd, &st) == 0 && st.st_size > 0 &&
        static_cast<size_t>(st.st_size) <= kv::twain::kSaneHostReadCap)
        block = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ | PROT_WRITE, MAP_SHARED,
                       kSaneHostFrameBlockFd, 0);
    if (block == MAP_FAILED) {
        std::fprintf(stderr, "kv-sane-host: no frame block\n");
        return 2;
    }
    Host host(*sane, static_cast<SANE_Byte*>(block), static_cast<size_t>(st.st_size));
    std::vector<uint8_t> request;
    while (NextRequest(&request) && host.Serve(request)) {
    }
    // Whatever the backend left registered to run at the end (handlers,
    // threads to join) could hold this process; sane_exit has run where the
    // source asked for it.
    std::fflush(nullptr);
    ::_exit(0);
}
