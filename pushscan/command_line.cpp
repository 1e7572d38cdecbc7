/*
 * Sorts the arguments by their number first, then by two prefixes. From two arguments on, both
 * values must be non-empty for an event to be handled; arguments with neither prefix are skipped.
 */
#include "pushscan/command_line.h"

#include "base/ascii.h"

PushScanCommandLine ParsePushScanCommandLine(const std::vector<std::string>& args) {
    PushScanCommandLine result;
    if (args.size() < 2) {
        result.mode = PushScanMode::RegisterLaunch;
        return result;
    }
    static const char device_prefix[] = "/StiDevice:";
    static const char event_prefix[] = "/StiEvent:";
    // Walking backwards lets the first occurrence overwrite later ones.
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        if (kv::ascii_starts_with_nocase(*it, device_prefix)) {
            // sizeof counts the closing zero as well, hence the minus one. An empty first
            // occurrence also overwrites a later value.
            result.device = it->substr(sizeof(device_prefix) - 1);
        } else if (kv::ascii_starts_with_nocase(*it, event_prefix)) {
            result.event = it->substr(sizeof(event_prefix) - 1);
        }
    }
    result.mode = !result.device.empty() && !result.event.empty() ? PushScanMode::HandleEvent
                                                                  : PushScanMode::Nothing;
    return result;
}
