// kv-sti-event: delivers a scan-button event to the registered program.
//
//   kv-sti-event [--app NAME] [--] DEVICE {EVENT-GUID}
//   kv-sti-event [--app NAME] --scanbd      (device and action from scanbd's
//                                            SCANBD_DEVICE and SCANBD_ACTION)
//   kv-sti-event --help | --version
//
// The started program takes the dispatcher's place (its exit is the
// dispatcher's); 64 for a usage error, 69 when no program can be started.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/program_options.h"
#include "platform/sti/dispatch.h"
#include "platform/sti/sti.h"

namespace {

const char kUsage[] =
    "usage: kv-sti-event [--app NAME] [--] DEVICE {EVENT-GUID}\n"
    "       kv-sti-event [--app NAME] --scanbd\n"
    "       kv-sti-event --help | --version\n"
    "\n"
    "Starts the program registered for the scan buttons (or the registered\n"
    "program NAME) with /StiDevice:DEVICE and /StiEvent:{EVENT-GUID}; the program\n"
    "takes the dispatcher's place. After --, a DEVICE that begins with - is taken\n"
    "as a name. --scanbd takes the device from SCANBD_DEVICE and the event from the\n"
    "action in SCANBD_ACTION, as scanbd sets them for its scripts. Exit codes: the\n"
    "program's, 64 usage error, 69 no program started.\n";

// Ties the tool's name and usage text to the shared helper; main returns its result as the exit
// status.
int usage_error(const std::string& problem) {
    return kv::UsageError("kv-sti-event", problem, kUsage);
}

// Refuses empty text, control characters such as newline, and DEL. Bytes from 0x80 up pass, so
// UTF-8 names are accepted.
bool printable(const std::string& s) {
    // The unsigned type matters: where char is signed, a UTF-8 byte such as 0xC3 would be negative
    // and fail the test against 0x20.
    for (unsigned char c : s) {
        if (c < 0x20 || c == 0x7F) {
            return false;
        }
    }
    return !s.empty();
}

} // namespace

int main(int argc, char** argv) {
    kv::sti::DispatchRequest request;
    bool scanbd = false;
    std::vector<std::string> positional;
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Once "--" has been seen, the first condition sends each further argument to the
        // positionals, so `-- --help {GUID}` names a device called "--help" and prints no help.
        if (options_done || !kv::IsOption(a)) {
            positional.push_back(a);
        } else if (a == "--") {
            options_done = true;
        } else if (a == "--app") {
            if (i + 1 == argc) {
                return usage_error("--app needs the name of a registered program");
            }
            // The name is consumed here without an option test, so it may begin with "-". A
            // repeated --app keeps the last name, and an empty one leaves the choice to
            // ChooseApplication.
            request.application = argv[++i];
        } else if (a == "--scanbd") {
            scanbd = true;
        } else if (a == "--help" || a == "-h") {
            return kv::PrintHelp(kUsage);
        } else if (a == "--version") {
            return kv::PrintVersion("kv-sti-event");
        } else {
            return usage_error("unknown option " + a);
        }
    }
    if (scanbd) {
        if (!positional.empty()) {
            return usage_error("--scanbd takes no device or event");
        }
        // Both variables are checked before either is converted to a string, since building a
        // std::string from a null pointer is undefined. An empty value counts as not set.
        for (const char* variable : {"SCANBD_DEVICE", "SCANBD_ACTION"}) {
            const char* value = std::getenv(variable);
            if (value == nullptr || *value == 0) {
                return usage_error(std::string(variable) +
                                   " is not set (scanbd sets it for the scripts it runs)");
            }
        }
        const char* device = std::getenv("SCANBD_DEVICE");
        const char* action = std::getenv("SCANBD_ACTION");
        request.device = device;
        auto guid = kv::sti::EventForAction(action);
        // The command line was right but leads to no program, hence 69 and not the usage status
        // 64.
        if (!guid) {
            std::fprintf(stderr, "kv-sti-event: no event is mapped to the action \"%s\"\n", action);
            return 69;
        }
        request.event = *guid;
    } else {
        if (positional.size() != 2) {
            return usage_error(positional.empty() ? "no device and event"
                                                  : "a device and an event, nothing else");
        }
        request.device = positional[0];
        request.event = positional[1];
    }
    // Both ways of input meet here, so a device from SCANBD_DEVICE passes the same check as one
    // from the command line.
    if (!printable(request.device) || !kv::sti::IsGuidText(request.event)) {
        std::fprintf(stderr, "kv-sti-event: the device name must be printable text and the "
                             "event a GUID in braces\n");
        return 64;
    }

    std::string error;
    auto command = kv::sti::ChooseApplication(request, error);
    if (!command) {
        std::fprintf(stderr, "kv-sti-event: %s\n", error.c_str());
        return 69;
    }
    // On success this call does not return and the program's exit status becomes this process's;
    // the lines below run only after a failed start.
    kv::sti::LaunchInPlace(kv::sti::LaunchArguments(*command, request), error);
    std::fprintf(stderr, "kv-sti-event: %s\n", error.c_str());
    return 69;
}
