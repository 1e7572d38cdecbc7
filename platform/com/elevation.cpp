/*
 * Creates a COM object in a separate root process and connects it to a proxy here. CoGetObject
 * checks the name, the class and the proxy factory, then spawns the surrogate on one end of a
 * socket pair and wraps the other end and the process id in a SurrogateChannel. The channel sends
 * the create request first; once that succeeds, the proxy's calls go through SendReceive as one
 * request frame and one reply frame each. Any broken exchange closes the socket and reaps the
 * process for good.
 */
#include "platform/com/elevation.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "base/ascii.h"
#include "base/utf16.h"
#include "platform/com/class_store.h"
#include "platform/com/com_object.h"
#include "platform/com/marshal.h"

extern char** environ;

namespace kv::com {

namespace {

constexpr char kPkexec[] = "/usr/bin/pkexec";

// The connection to one surrogate process; the proxy holds it.
class SurrogateChannel final : public ComObject<IRpcChannel, IID_IRpcChannelBuffer> {
public:
    SurrogateChannel(int fd, pid_t pid) : fd_(fd), pid_(pid) {}

    HRESULT SendReceive(uint32_t method, std::span<const uint8_t> request,
                        std::vector<uint8_t>& reply) override {
        // Held across both the write and the read, so that concurrent calls cannot mix their
        // frames or take each other's replies.
        std::lock_guard lock(mutex_);
        reply.clear();
        if (fd_ < 0)
            return RPC_E_DISCONNECTED;
        std::vector<uint8_t> body;
        if (!write_frame(fd_, call_request_body(method, request)) || !read_frame(fd_, body))
            return disconnect();
        WireReader r(body);
        int32_t hr = 0;
        if (!r.i32(hr))
            return disconnect();
        // A reply is the method's HRESULT in four bytes, then its results; the successful i32 read
        // proves that those four bytes exist.
        reply.assign(body.begin() + 4, body.end());
        return hr;
    }

    // The create request; on a closed connection the surrogate's (or
    // pkexec's) exit status tells what happened.
    HRESULT create(REFCLSID clsid, REFIID iid, bool through_pkexec) {
        std::vector<uint8_t> body;
        if (write_frame(fd_, create_request_body(clsid, iid)) && read_frame(fd_, body)) {
            WireReader r(body);
            int32_t hr = 0;
            // A create reply is the HRESULT and nothing more. A failure code sent by the surrogate
            // is passed on as it is, with the socket still open.
            if (r.i32(hr) && r.at_end())
                return hr;
        }
        // This must come before the test below, since waitpid in disconnect is what fills status_.
        disconnect();
        if (through_pkexec && WIFEXITED(status_) &&
            (WEXITSTATUS(status_) == 126 || WEXITSTATUS(status_) == 127))
            return HRESULT_CANCELLED;
        return CO_E_SERVER_EXEC_FAILURE;
    }

private:
    ~SurrogateChannel() { disconnect(); }

    // Closing the socket comes first: it gives the surrogate an end of file, whereas waiting first
    // could block on a process that is still waiting for a request. The -1 values make repeated
    // calls harmless, including the one from the destructor.
    HRESULT disconnect() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        if (pid_ > 0) {
            while (::waitpid(pid_, &status_, 0) < 0 && errno == EINTR) {
            }
            pid_ = -1;
        }
        return RPC_E_DISCONNECTED;
    }

    std::mutex mutex_;
    int fd_;
    pid_t pid_;
    int status_ = 0;
};

} // namespace

std::string surrogate_program() {
    if (::geteuid() == 0)
        if (const char* other = std::getenv("KV_COM_SURROGATE"); other && other[0] == '/')
            return other;
    return KV_COM_SURROGATE_PATH;
}

HRESULT parse_elevation_moniker(std::u16string_view name, CLSID& clsid) {
    constexpr std::u16string_view kPrefix = u"Elevation:Administrator!new:";
    if (!kv::ascii_starts_with_nocase(name, kPrefix))
        return MK_E_SYNTAX;
    auto g = parse_guid(kv::utf16_to_utf8(name.substr(kPrefix.size())));
    if (!g)
        return MK_E_SYNTAX;
    clsid = *g;
    return S_OK;
}

HRESULT CoGetObject(LPCOLESTR name, BIND_OPTS3* options, REFIID riid, void** object) {
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!name)
        return E_INVALIDARG;
    if (options && options->cbStruct < sizeof(DWORD))
        return E_INVALIDARG;
    CLSID clsid;
    if (HRESULT hr = parse_elevation_moniker(name, clsid); FAILED(hr))
        return hr;
    if (HRESULT hr = check_elevated_class(clsid); FAILED(hr))
        return hr;
    // The proxy is made here, so that an interface without one fails before
    // the user is asked anything.
    CLSID ps_clsid;
    if (HRESULT hr = proxy_stub_class(riid, ps_clsid); FAILED(hr))
        return hr;
    ComPtr<IPSFactoryBuffer> ps;
    if (HRESULT hr = CoGetClassObject(ps_clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IPSFactoryBuffer,
                                      ps.out());
        FAILED(hr))
        return hr;

    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
        return HRESULT_FROM_WIN32(8);
    const bool through_pkexec = ::geteuid() != 0;
    const std::string program = surrogate_program();
    std::vector<std::string> args;
    if (through_pkexec)
        args = {kPkexec, program};
    else
        args = {program};
    std::vector<char*> argv;
    // These pointers lead into the strings of args, so args must stay unchanged until posix_spawn
    // has returned.
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both socket ends are close-on-exec; the copies made on 0 and 1 are not, and so survive into
    // the new program. Standard error stays shared with this process.
    posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
    posix_spawn_file_actions_adddup2(&actions, pair[1], 1);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    // Our copy of the child's end must be closed as well, or read_frame would see no end of file
    // when the child exits.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pair[1]);
    if (spawned != 0) {
        ::close(pair[0]);
        return CO_E_SERVER_EXEC_FAILURE;
    }
    // The channel takes over the socket and the process id, and starts with one reference, which
    // belongs to this function.
    auto* channel = new SurrogateChannel(pair[0], pid);
    HRESULT hr = channel->create(clsid, riid, through_pkexec);
    if (SUCCEEDED(hr))
        hr = ps->CreateProxy(channel, riid, object);
    // If create failed, this is the last reference: the channel is deleted, which closes the
    // socket and waits for the child.
    channel->Release();
    return hr;
}

} // namespace kv::com
