// A scripted SANE backend for tests: a library with libsane's sane_* entry
// points that the SANE source loads in libsane's place (KV_SANE_LIBRARY). It
// sends whatever frames, parameters, statuses and read sizes its script
// says, including those no sound scanner sends. The script is the file named
// by KV_FAKE_SANE_SCRIPT, read at sane_init. One item a line, '#' starts a
// comment:
//
//   device NAME        the one device's name (default fake:0); "none": none
//   feeder             a "source" option with a feeder, and a paper sensor
//                      ("page-loaded") that sees paper while frames are left
//   select             non-blocking reads and a select descriptor, readable
//                      while the frame has something to say
//   strict             once sane_start or sane_read has failed, every call
//                      but one sane_cancel, sane_close and sane_exit aborts
//                      the process; once a non-blocking read has found a
//                      frame stalled, every call does
//   start STATUS       the next sane_start answers STATUS (good, io_error,
//                      jammed, no_docs, cover_open, ...) and starts nothing;
//                      "crash" crashes the backend there, "hang" never
//                      returns
//   hang CALL          sane_CALL (cancel, close or exit) never returns, as
//                      a backend whose scanner stops answering once the
//                      pages are read
//   signals            every sane_start resets SIGTERM, SIGINT and SIGHUP
//                      to their defaults and unblocks them, from a thread of
//                      its own, as some backends' reader threads do
//   frame KEY=VALUE... the next frame sane_start begins:
//       format=gray|rgb|red|green|blue  depth=N  width=N (pixels per line)
//       bpl=N (bytes per line)  lines=N  last=0|1 (default 1)
//       data=N    bytes it sends (default bpl x lines)
//       chunk=N   most bytes one read gives (default 32768)
//       end=eof|io_error|empty|stall|crash  what follows its data: the end
//                 of the frame, a failed read, reads of no data for ever, a
//                 scanner that says nothing more (a blocking read waits
//                 until sane_cancel, a non-blocking one finds no data and
//                 the select descriptor never readable), or a crash of the
//                 backend (default eof)
//       seed=N    its bytes: (x * 7 + y * 3 + seed * 31) & 255 for the byte
//                 x of line y (default 0)
//   log PATH           every call is appended to PATH, one a line
//
// A page is its frames up to the first with last=1; sane_cancel drops what
// is left of the current page.
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Frame {
    SANE_Parameters params{SANE_FRAME_GRAY, SANE_TRUE, 0, 0, 0, 8};
    long long data = -1;
    long long chunk = 32768;
    std::string end = "eof";
    long long seed = 0;
};

struct Item {
    bool isFrame = false;
    SANE_Status start = SANE_STATUS_GOOD; // a "start" item's answer
    std::string startFault;               // "crash" or "hang" in its place
    Frame frame;
};

struct Backend {
    std::string device = "fake:0";
    bool feeder = false;
    std::string log;
    std::vector<Item> items;
    size_t next = 0;    // the next item sane_start takes
    int current = -1;   // the frame being read
    long long sent = 0; // bytes of it sent
    bool open = false;
    bool select = false;
    bool strict = false;
    bool resetSignals = false;
    std::set<std::string> hangs; // calls that never return
    bool nonBlocking = false;
    // Strict: a call failed (and how many cancels came after it), or a
    // non-blocking read found the frame stalled.
    bool failed = false;
    int cancelsAfterFailure = 0;
    bool stalled = false;
    // Options.
    char mode[32] = SANE_VALUE_SCAN_MODE_COLOR;
    char source[32] = "Flatbed";
    SANE_Int resolution = 100;
    SANE_Word area[4] = {0, 0, SANE_FIX(400.0), SANE_FIX(400.0)}; // tl-x, tl-y, br-x, br-y
};

Backend& B() {
    static Backend b;
    return b;
}

// Set by sane_cancel from any thread: a blocking read that waits on a
// stalled frame returns then. The read says it waits before it does, after
// its last look at the backend's state, which a cancel from another thread
// then changes.
std::atomic<bool> g_cancelled{false};
std::atomic<bool> g_waiting{false};

// The select descriptor: a pipe holding one byte while the frame being read
// has something to say.
int g_pipe[2] = {-1, -1};

void SetReadable(bool readable) {
    if (g_pipe[0] < 0 && ::pipe2(g_pipe, O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    char byte = 0;
    while (::read(g_pipe[0], &byte, 1) == 1) {
    }
    if (readable && ::write(g_pipe[1], "x", 1) != 1)
        std::abort();
}

void Log(const std::string& what) {
    if (B().log.empty())
        return;
    if (FILE* f = std::fopen(B().log.c_str(), "a")) {
        std::fprintf(f, "%s\n", what.c_str());
        std::fclose(f);
    }
}

// A strict backend's check of a call: what the calls since a failure or a
// stall may be.
void Called(const char* name) {
    Backend& b = B();
    if (!b.strict || (!b.failed && !b.stalled))
        return;
    const std::string call = name;
    bool allowed = false;
    if (!b.stalled)
        allowed =
            call == "close" || call == "exit" || (call == "cancel" && ++b.cancelsAfterFailure == 1);
    if (!allowed) {
        Log("forbidden " + call);
        std::fprintf(stderr, "scripted SANE backend: sane_%s called after the device %s\n", name,
                     b.stalled ? "stalled" : "failed");
        std::abort();
    }
}

void Failed(SANE_Status st) {
    if (st != SANE_STATUS_GOOD && st != SANE_STATUS_EOF && st != SANE_STATUS_NO_DOCS)
        B().failed = true;
}

SANE_Status StatusNamed(const std::string& name) {
    struct {
        const char* name;
        SANE_Status status;
    } const names[] = {
        {"good", SANE_STATUS_GOOD},
        {"unsupported", SANE_STATUS_UNSUPPORTED},
        {"cancelled", SANE_STATUS_CANCELLED},
        {"device_busy", SANE_STATUS_DEVICE_BUSY},
        {"inval", SANE_STATUS_INVAL},
        {"eof", SANE_STATUS_EOF},
        {"jammed", SANE_STATUS_JAMMED},
        {"no_docs", SANE_STATUS_NO_DOCS},
        {"cover_open", SANE_STATUS_COVER_OPEN},
        {"io_error", SANE_STATUS_IO_ERROR},
        {"no_mem", SANE_STATUS_NO_MEM},
        {"access_denied", SANE_STATUS_ACCESS_DENIED},
    };
    for (const auto& n : names)
        if (name == n.name)
            return n.status;
    return SANE_STATUS_IO_ERROR;
}

// Any number is taken, as a hostile backend sends formats SANE does not
// define; it is stored without passing through the enumeration type.
int FormatNamed(const std::string& name) {
    const char* const names[] = {"gray", "rgb", "red", "green", "blue"};
    for (int i = 0; i < 5; ++i)
        if (name == names[i])
            return i;
    return std::atoi(name.c_str());
}

void Parse(const std::string& text) {
    Backend& b = B();
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (size_t hash = line.find('#'); hash != std::string::npos)
            line.erase(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        if (word == "device") {
            words >> b.device;
        } else if (word == "feeder") {
            b.feeder = true;
        } else if (word == "select") {
            b.select = true;
        } else if (word == "strict") {
            b.strict = true;
        } else if (word == "hang") {
            std::string call;
            words >> call;
            b.hangs.insert(call);
        } else if (word == "signals") {
            b.resetSignals = true;
        } else if (word == "log") {
            std::getline(words >> std::ws, b.log);
        } else if (word == "start") {
            std::string status;
            words >> status;
            Item item;
            item.start = StatusNamed(status);
            if (status == "crash" || status == "hang")
                item.startFault = status;
            b.items.push_back(item);
        } else if (word == "frame") {
            Item item;
            item.isFrame = true;
            Frame& f = item.frame;
            for (std::string kv; words >> kv;) {
                const size_t eq = kv.find('=');
                if (eq == std::string::npos)
                    continue;
                const std::string key = kv.substr(0, eq);
                const std::string value = kv.substr(eq + 1);
                const long long n = std::strtoll(value.c_str(), nullptr, 0);
                if (key == "format") {
                    const int format = FormatNamed(value);
                    std::memcpy(&f.params.format, &format, sizeof format);
                } else if (key == "depth")
                    f.params.depth = static_cast<SANE_Int>(n);
                else if (key == "width")
                    f.params.pixels_per_line = static_cast<SANE_Int>(n);
                else if (key == "bpl")
                    f.params.bytes_per_line = static_cast<SANE_Int>(n);
                else if (key == "lines")
                    f.params.lines = static_cast<SANE_Int>(n);
                else if (key == "last")
                    f.params.last_frame = n != 0 ? SANE_TRUE : SANE_FALSE;
                else if (key == "data")
                    f.data = n;
                else if (key == "chunk")
                    f.chunk = n;
                else if (key == "end")
                    f.end = value;
                else if (key == "seed")
                    f.seed = n;
            }
            if (f.data < 0)
                f.data = static_cast<long long>(f.params.bytes_per_line) *
                         (f.params.lines > 0 ? f.params.lines : 0);
            b.items.push_back(item);
        }
    }
}

bool FramesLeft() {
    for (size_t i = B().next; i < B().items.size(); ++i)
        if (B().items[i].isFrame)
            return true;
    return false;
}

// A scanner that stopped answering: the call never returns.
[[noreturn]] void Hang() {
    for (;;)
        ::pause();
}

// A call the script says never returns, logged first.
void HangIf(const char* call) {
    if (B().hangs.count(call) == 0)
        return;
    Log(std::string("hang ") + call);
    Hang();
}

// --- options ---------------------------------------------------------------

enum Option { kCount, kMode, kResolution, kSource, kPageLoaded, kTlx, kTly, kBrx, kBry, kOptions };

SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_COLOR, SANE_VALUE_SCAN_MODE_GRAY,
                              SANE_VALUE_SCAN_MODE_LINEART, nullptr};
SANE_String_Const kSources[] = {"Flatbed", "Automatic Document Feeder", nullptr};
const SANE_Range kResolutions = {50, 600, 1};
const SANE_Range kArea = {0, SANE_FIX(400.0), 0};
const char* const kAreaNames[] = {SANE_NAME_SCAN_TL_X, SANE_NAME_SCAN_TL_Y, SANE_NAME_SCAN_BR_X,
                                  SANE_NAME_SCAN_BR_Y};

SANE_Option_Descriptor Descriptor(int i) {
    SANE_Option_Descriptor d{};
    d.cap = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;
    d.size = sizeof(SANE_Word);
    switch (i) {
    case kCount:
        d.name = "";
        d.title = SANE_TITLE_NUM_OPTIONS;
        d.type = SANE_TYPE_INT;
        d.cap = SANE_CAP_SOFT_DETECT;
        break;
    case kMode:
        d.name = SANE_NAME_SCAN_MODE;
        d.title = SANE_TITLE_SCAN_MODE;
        d.type = SANE_TYPE_STRING;
        d.size = 32;
        d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
        d.constraint.string_list = kModes;
        break;
    case kResolution:
        d.name = SANE_NAME_SCAN_RESOLUTION;
        d.title = SANE_TITLE_SCAN_RESOLUTION;
        d.type = SANE_TYPE_INT;
        d.unit = SANE_UNIT_DPI;
        d.constraint_type = SANE_CONSTRAINT_RANGE;
        d.constraint.range = &kResolutions;
        break;
    case kSource:
        d.name = SANE_NAME_SCAN_SOURCE;
        d.title = SANE_TITLE_SCAN_SOURCE;
        d.type = SANE_TYPE_STRING;
        d.size = 32;
        d.constraint_type = SANE_CONSTRAINT_STRING_LIST;
        d.constraint.string_list = kSources;
        if (!B().feeder)
            d.cap |= SANE_CAP_INACTIVE;
        break;
    case kPageLoaded:
        d.name = "page-loaded";
        d.title = "Page loaded";
        d.type = SANE_TYPE_BOOL;
        d.cap = SANE_CAP_SOFT_DETECT | (B().feeder ? 0 : SANE_CAP_INACTIVE);
        break;
    default:
        d.name = kAreaNames[i - kTlx];
        d.title = d.name;
        d.type = SANE_TYPE_FIXED;
        d.unit = SANE_UNIT_MM;
        d.constraint_type = SANE_CONSTRAINT_RANGE;
        d.constraint.range = &kArea;
        break;
    }
    return d;
}

bool InList(const SANE_String_Const* list, const char* value) {
    for (; *list != nullptr; ++list)
        if (std::strcmp(*list, value) == 0)
            return true;
    return false;
}

} // namespace

FAKE_EXPORT SANE_Status sane_init(SANE_Int* version, SANE_Auth_Callback) {
    B() = Backend{};
    std::string text;
    if (const char* path = std::getenv("KV_FAKE_SANE_SCRIPT")) {
        std::ifstream in(path);
        std::stringstream all;
        all << in.rdbuf();
        text = all.str();
    }
    Parse(text);
    g_cancelled = false;
    Log("init");
    if (version != nullptr)
        *version = SANE_VERSION_CODE(1, 0, 0);
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT void sane_exit() {
    Called("exit");
    Log("exit");
    HangIf("exit");
    B().open = false;
}

FAKE_EXPORT SANE_Status sane_get_devices(const SANE_Device*** list, SANE_Bool) {
    static SANE_Device device;
    static const SANE_Device* devices[2];
    device = {B().device.c_str(), "Kelo Vekar", "scripted", "flatbed scanner"};
    devices[0] = B().device == "none" ? nullptr : &device;
    devices[1] = nullptr;
    *list = devices;
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT SANE_Status sane_open(SANE_String_Const name, SANE_Handle* handle) {
    Log(std::string("open ") + name);
    if (B().device == "none" || (name[0] != '\0' && B().device != name))
        return SANE_STATUS_INVAL;
    B().open = true;
    *handle = &B();
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT void sane_close(SANE_Handle) {
    Called("close");
    Log("close");
    HangIf("close");
    B().open = false;
}

FAKE_EXPORT const SANE_Option_Descriptor* sane_get_option_descriptor(SANE_Handle, SANE_Int i) {
    Called("get_option_descriptor");
    static SANE_Option_Descriptor d;
    if (i < 0 || i >= kOptions)
        return nullptr;
    d = Descriptor(i);
    return &d;
}

FAKE_EXPORT SANE_Status sane_control_option(SANE_Handle, SANE_Int i, SANE_Action action,
                                            void* value, SANE_Int* info) {
    Called("control_option");
    Backend& b = B();
    if (info != nullptr)
        *info = 0;
    if (i < 0 || i >= kOptions || value == nullptr)
        return SANE_STATUS_INVAL;
    const SANE_Option_Descriptor d = Descriptor(i);
    if ((d.cap & SANE_CAP_INACTIVE) != 0)
        return SANE_STATUS_INVAL;
    char* text = i == kMode ? b.mode : i == kSource ? b.source : nullptr;
    if (action == SANE_ACTION_GET_VALUE) {
        if (i == kCount)
            *static_cast<SANE_Word*>(value) = kOptions;
        else if (i == kResolution)
            *static_cast<SANE_Word*>(value) = b.resolution;
        else if (i == kPageLoaded)
            *static_cast<SANE_Word*>(value) = FramesLeft() ? SANE_TRUE : SANE_FALSE;
        else if (i >= kTlx)
            *static_cast<SANE_Word*>(value) = b.area[i - kTlx];
        else
            std::memcpy(value, text, sizeof b.mode);
        return SANE_STATUS_GOOD;
    }
    if (action != SANE_ACTION_SET_VALUE || (d.cap & SANE_CAP_SOFT_SELECT) == 0)
        return SANE_STATUS_INVAL;
    if (i == kResolution) {
        SANE_Word w = *static_cast<SANE_Word*>(value);
        if (w < kResolutions.min || w > kResolutions.max)
            return SANE_STATUS_INVAL;
        b.resolution = w;
        return SANE_STATUS_GOOD;
    }
    if (i >= kTlx) {
        SANE_Word w = *static_cast<SANE_Word*>(value);
        if (w < kArea.min || w > kArea.max)
            return SANE_STATUS_INVAL;
        b.area[i - kTlx] = w;
        return SANE_STATUS_GOOD;
    }
    const char* wanted = static_cast<const char*>(value);
    if (!InList(d.constraint.string_list, wanted))
        return SANE_STATUS_INVAL;
    std::snprintf(text, sizeof b.mode, "%s", wanted);
    if (info != nullptr)
        *info = SANE_INFO_RELOAD_PARAMS;
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT SANE_Status sane_get_parameters(SANE_Handle, SANE_Parameters* p) {
    Called("get_parameters");
    Backend& b = B();
    Log("get_parameters");
    int at = b.current;
    for (size_t i = b.next; at < 0 && i < b.items.size(); ++i)
        if (b.items[i].isFrame)
            at = static_cast<int>(i);
    *p = at >= 0 ? b.items[static_cast<size_t>(at)].frame.params : SANE_Parameters{};
    return SANE_STATUS_GOOD;
}

namespace {

// A backend's own fault, not a check that fails: the process dies of it.
[[noreturn]] void Crash() {
    Log("crash");
    std::signal(SIGSEGV, SIG_DFL);
    ::raise(SIGSEGV);
    std::abort();
}

void ResetSignalsFromAThread() {
    std::thread([] {
        sigset_t set;
        sigemptyset(&set);
        for (int s : {SIGTERM, SIGINT, SIGHUP}) {
            std::signal(s, SIG_DFL);
            sigaddset(&set, s);
        }
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }).join();
}

} // namespace

FAKE_EXPORT SANE_Status sane_start(SANE_Handle) {
    Called("start");
    Backend& b = B();
    Log("start");
    b.nonBlocking = false;
    g_cancelled = false;
    if (b.resetSignals)
        ResetSignalsFromAThread();
    if (b.next >= b.items.size())
        return SANE_STATUS_NO_DOCS;
    const Item& item = b.items[b.next++];
    if (item.startFault == "crash")
        Crash();
    if (item.startFault == "hang")
        Hang();
    if (!item.isFrame) {
        Failed(item.start);
        return item.start;
    }
    b.current = static_cast<int>(b.next - 1);
    b.sent = 0;
    if (b.select)
        SetReadable(true);
    return SANE_STATUS_GOOD;
}

namespace {

SANE_Status ReadPastData(const Frame& f) {
    Backend& b = B();
    if (f.end == "empty")
        return SANE_STATUS_GOOD;
    if (f.end == "eof")
        return SANE_STATUS_EOF;
    if (f.end == "crash")
        Crash();
    if (f.end == "stall") {
        if (b.nonBlocking) {
            // Nothing to say, and the descriptor says so.
            SetReadable(false);
            b.stalled = true;
            return SANE_STATUS_GOOD;
        }
        g_waiting = true;
        while (!g_cancelled)
            ::usleep(5000);
        g_waiting = false;
        return SANE_STATUS_CANCELLED;
    }
    return StatusNamed(f.end);
}

} // namespace

FAKE_EXPORT SANE_Status sane_read(SANE_Handle, SANE_Byte* data, SANE_Int max, SANE_Int* len) {
    Called("read");
    Backend& b = B();
    *len = 0;
    if (b.current < 0)
        return SANE_STATUS_EOF;
    const Frame& f = b.items[static_cast<size_t>(b.current)].frame;
    if (b.sent >= f.data) {
        const SANE_Status st = ReadPastData(f);
        Failed(st);
        return st;
    }
    long long n = f.data - b.sent;
    if (f.chunk > 0 && n > f.chunk)
        n = f.chunk;
    if (n > max)
        n = max < 0 ? 0 : max;
    const long long bpl = f.params.bytes_per_line > 0 ? f.params.bytes_per_line : 1;
    for (long long i = 0; i < n; ++i) {
        const long long k = b.sent + i;
        data[i] = static_cast<SANE_Byte>((k % bpl * 7 + k / bpl * 3 + f.seed * 31) & 255);
    }
    b.sent += n;
    *len = static_cast<SANE_Int>(n);
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT void sane_cancel(SANE_Handle) {
    // May come from another thread while a read waits: that read returns
    // once this has done all it does (the flag goes last).
    (void)g_waiting.load();
    Called("cancel");
    Backend& b = B();
    Log("cancel");
    HangIf("cancel");
    // The rest of an unfinished page goes with it.
    if (b.current >= 0 && !b.items[static_cast<size_t>(b.current)].frame.params.last_frame) {
        while (b.next < b.items.size()) {
            const Item& item = b.items[b.next++];
            if (item.isFrame && item.frame.params.last_frame)
                break;
        }
    }
    b.current = -1;
    b.sent = 0;
    g_cancelled = true;
}

FAKE_EXPORT SANE_Status sane_set_io_mode(SANE_Handle, SANE_Bool nonBlocking) {
    Called("set_io_mode");
    if (!B().select)
        return nonBlocking == SANE_TRUE ? SANE_STATUS_UNSUPPORTED : SANE_STATUS_GOOD;
    B().nonBlocking = nonBlocking == SANE_TRUE;
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT SANE_Status sane_get_select_fd(SANE_Handle, SANE_Int* fd) {
    Called("get_select_fd");
    if (!B().select || g_pipe[0] < 0)
        return SANE_STATUS_UNSUPPORTED;
    *fd = g_pipe[0];
    return SANE_STATUS_GOOD;
}

FAKE_EXPORT SANE_String_Const sane_strstatus(SANE_Status) {
    return "scripted status";
}
