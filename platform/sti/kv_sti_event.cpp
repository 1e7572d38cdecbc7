// kv-sti-event: delivers a scan-button event to the registered program.
//
//   kv-sti-event [--app NAME] DEVICE {EVENT-GUID}
//   kv-sti-event [--app NAME] --scanbd      (device and action from scanbd's
//                                            SCANBD_DEVICE and SCANBD_ACTION)
//
// The started program takes the dispatcher's place (its exit is the
// dispatcher's); 64 for a usage error, 69 when no program can be started.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sti/dispatch.h"
#include "platform/sti/sti.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: kv-sti-event [--app NAME] DEVICE {EVENT-GUID}\n"
                         "       kv-sti-event [--app NAME] --scanbd\n");
    return 64;
}

bool printable(const std::string& s) {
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
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--app" && i + 1 < argc) {
            request.application = argv[++i];
        } else if (a == "--scanbd") {
            scanbd = true;
        } else if (a == "--help" || a == "-h") {
            usage();
            return 0;
        } else {
            positional.push_back(a);
        }
    }
    if (scanbd) {
        const char* device = std::getenv("SCANBD_DEVICE");
        const char* action = std::getenv("SCANBD_ACTION");
        if (!device || !action || !positional.empty()) {
            return usage();
        }
        request.device = device;
        auto guid = kv::sti::EventForAction(action);
        if (!guid) {
            std::fprintf(stderr, "kv-sti-event: no event is mapped to the action \"%s\"\n", action);
            return 69;
        }
        request.event = *guid;
    } else {
        if (positional.size() != 2) {
            return usage();
        }
        request.device = positional[0];
        request.event = positional[1];
    }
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
    kv::sti::LaunchInPlace(kv::sti::LaunchArguments(*command, request), error);
    std::fprintf(stderr, "kv-sti-event: %s\n", error.c_str());
    return 69;
}
