// kvdevice: sets up, fills, shows and breaks the emulated device.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "base/program_options.h"
#include "platform/device/device_forms.h"
#include "platform/device/device_store.h"

namespace {

using kv::device::Json;

// Edits and prints the emulated device's JSON state from the command line. main takes the leading
// options off, builds one DeviceStore and runs the branch of the command; wrong arguments go to
// kv::UsageError, failures at work to Fail. init writes a fresh default state, while seed, inject
// and reset hand DeviceStore::Modify a function, so that their read, change and write happen under
// the state's lock. dump and counters just read. A seed's text comes through ReadInput and is
// checked and applied by Merge.
const char kUsage[] =
    "usage: kvdevice [--state FILE] COMMAND ...\n"
    "       kvdevice --help | --version\n"
    "The emulated device's state is in FILE, else $KV_DEVICE_STATE, else\n"
    "~/.local/state/kelovekar/kvdevice.json. Commands:\n"
    "  init [--device NAME] [--capacities E,G,S,F,H]\n"
    "      a new device: online, empty book, no lock, no counters or faults\n"
    "  seed FILE|-      merge a JSON object into the state: any of \"device\", \"online\",\n"
    "                   \"capacities\", \"book\" (lists email, email_group, server, fax,\n"
    "                   fax_group; texts subject, body), \"lock\" (none, panel, scanfax),\n"
    "                   \"passcode\"; the book is checked against the device's forms\n"
    "  dump [--book]    print the state (or only its book) as JSON\n"
    "  inject FAULT|--clear\n"
    "                   add a fault (a JSON object), or remove them all. Which calls:\n"
    "                   \"code\" 1, 2, 6, 8, 9 or \"status\"; \"kind\" a packet (password, spec,\n"
    "                   read_email, write_fax, delete_server, ...) or a part of one (email,\n"
    "                   read, ...); \"nth\" (and \"times\", default 1) counts matching calls from\n"
    "                   now, \"seconds\" limits it to a time. What: \"return\" a result\n"
    "                   (0x80070020, 0x80210006), \"status\" with \"class\" and \"detail\" (0x81,\n"
    "                   0x83), \"delay_ms\", or \"malformed\": length0, past_capacity,\n"
    "                   length_capacity, block_count, wrong_class, wrong_kind, truncated_item,\n"
    "                   group_members (with \"members\"), capacities (with \"capacities\"),\n"
    "                   subject_count (with \"count\"), no_terminator, bad_utf8\n"
    "  counters         print the calls per code and the writes and deletes per list\n"
    "  reset            clear counters, faults, last packets, log and lock holder; the book "
    "stays\n";

// The 1 becomes the exit code, so a branch of main can report and end in one return.
int Fail(const std::string& message) {
    std::fprintf(stderr, "kvdevice: %s\n", message.c_str());
    return 1;
}

// Splits the text at its commas, in the fixed order of keys, into the object the state keeps:
// "3,2,2,4,2" gives email 3, email_group 2, server 2, fax 4, fax_group 2. After a failure caps may
// hold the first few numbers, so use it only after true.
bool ParseCapacities(const std::string& text, Json& caps, std::string* why) {
    static const char* const keys[] = {"email", "email_group", "server", "fax", "fax_group"};
    caps = Json::object();
    size_t start = 0;
    for (int i = 0; i < 5; ++i) {
        const size_t comma = text.find(',', start);
        const std::string part =
            text.substr(start, comma == std::string::npos ? comma : comma - start);
        char* end = nullptr;
        const unsigned long v = std::strtoul(part.c_str(), &end, 10);
        // strtoul stops at the first character it cannot use: "12x" leaves end at the x and is
        // refused. A number too large for it comes back as the largest unsigned long, and "-1"
        // wraps to that same value, so the upper bound catches both.
        if (part.empty() || *end || v < 1 || v > 65535) {
            *why = "capacities must be five numbers from 1 to 65535: " + text;
            return false;
        }
        caps[keys[i]] = v;
        // The fifth number, and no earlier one, must have no comma after it. "1,2,3" fails at i =
        // 2 with no comma left, "1,2,3,4,5,6" at i = 4 with one still there. Without this a short
        // text would be read again from its beginning, since npos + 1 wraps to 0.
        if ((comma == std::string::npos) != (i == 4)) {
            *why = "capacities must be five numbers from 1 to 65535: " + text;
            return false;
        }
        start = comma + 1;
    }
    return true;
}

// Checks the seed's parts and merges them into the state.
bool Merge(Json& state, const Json& seed, std::string* why) {
    // The state is changed while the seed is still being checked, so after false it may be half
    // merged. The caller must then drop it, as the seed command does by returning false from its
    // Modify function.
    if (!seed.is_object()) {
        *why = "the seed must be a JSON object";
        return false;
    }
    for (const auto& [key, value] : seed.items()) {
        if (key == "device") {
            if (!value.is_string() || value.get<std::string>().empty()) {
                *why = "device must be a name";
                return false;
            }
        } else if (key == "online") {
            if (!value.is_number_unsigned()) {
                *why = "online must be a number";
                return false;
            }
        } else if (key == "capacities") {
            if (!value.is_object()) {
                *why = "capacities must be an object";
                return false;
            }
            // A key must be one the state already has, so the state needs its full set of
            // capacities before a seed is merged. The upper bound keeps a capacity within the 16
            // bits it is cast to for CheckSeedItem.
            for (const auto& [k, v] : value.items())
                if (!state["capacities"].contains(k) || !v.is_number_unsigned() ||
                    v.get<unsigned>() < 1 || v.get<unsigned>() > 65535) {
                    *why = "capacity " + k + " must be a number from 1 to 65535";
                    return false;
                }
        } else if (key == "lock") {
            const std::string l = value.is_string() ? value.get<std::string>() : "";
            if (l != "none" && l != "panel" && l != "scanfax") {
                *why = "lock must be none, panel or scanfax";
                return false;
            }
        } else if (key == "passcode") {
            if (!value.is_number_unsigned() || value.get<unsigned>() > 9999) {
                *why = "passcode must be a number from 0 to 9999";
                return false;
            }
        } else if (key != "book") {
            *why = "unknown part of a seed: " + key;
            return false;
        }
        // Capacities are updated key by key, so {"server": 5} leaves the others as they were. The
        // remaining parts replace the old value.
        if (key == "capacities")
            state[key].update(value);
        else if (key != "book")
            state[key] = value;
    }
    // The book waits until the other parts have been merged, so its lists are measured against the
    // new capacities wherever the seed puts them. A seed that names book first and then raises
    // server to 5 may bring five servers.
    if (seed.contains("book")) {
        const Json& book = seed["book"];
        if (!book.is_object()) {
            *why = "book must be an object";
            return false;
        }
        for (const auto& [key, value] : book.items()) {
            if (key == "subject" || key == "body") {
                // These sizes are one more than the text may hold: 52 allows 51 bytes, which is
                // what the message tells the user.
                const size_t most = key == "subject" ? 52 : 202;
                if (!value.is_string() || !kv::device::TextFits(value, most)) {
                    *why = key + " must be UTF-8 of at most " + std::to_string(most - 1) + " bytes";
                    return false;
                }
                state["book"][key] = value;
                continue;
            }
            // The key is compared with the device's list names to find the number that FormOf
            // needs; -1 stays when none matches.
            int kind = -1;
            for (int k = 0; k < 5; ++k)
                if (key == kv::device::ListName(uint8_t(k)))
                    kind = k;
            if (kind < 0 || !value.is_array()) {
                *why = "book." + key + " is not a list of the device";
                return false;
            }
            // A capacity missing from the state counts as 0, which refuses a list with entries but
            // lets an empty one through.
            const unsigned cap = state["capacities"].value(key, 0u);
            if (value.size() > cap) {
                *why =
                    "book." + key + " holds more entries than its capacity " + std::to_string(cap);
                return false;
            }
            // The list is built apart and then takes the old one's place whole: {"server": []}
            // empties that list, and lists the seed does not name keep their entries.
            std::set<unsigned> numbers;
            Json list = Json::array();
            for (const Json& item : value) {
                if (!kv::device::CheckSeedItem(kv::device::FormOf(uint8_t(kind)), item,
                                               uint16_t(cap), why))
                    return false;
                // insert gives false in second when the number is already in the set. The entries
                // need not come in order for a repeat to be found.
                if (!numbers.insert(item.value("number", 0u)).second) {
                    *why = "book." + key + " uses number " + item["number"].dump() + " twice";
                    return false;
                }
                list.push_back(item);
            }
            // The book keeps a list by rising number, whatever order the seed had. No two numbers
            // are equal after the check above, so 3, 1, 2 becomes 1, 2, 3.
            std::stable_sort(list.begin(), list.end(), [](const Json& a, const Json& b) {
                return a.value("number", 0u) < b.value("number", 0u);
            });
            state["book"][key] = list;
        }
    }
    return true;
}

bool ReadInput(const std::string& name, std::string& text, std::string* why) {
    if (name == "-") {
        // A default istreambuf_iterator stands for the end of the stream, so this copies every
        // byte up to it, whitespace included.
        text.assign(std::istreambuf_iterator<char>(std::cin), {});
        return true;
    }
    std::ifstream in(name, std::ios::binary);
    if (!in) {
        *why = "cannot read " + name + ": " + std::strerror(errno);
        return false;
    }
    text.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}

// An option that no command knows: the first one among args, or "".
std::string UnknownOption(const std::vector<std::string>& args) {
    // One set serves all commands, so an option of one command passes here for another: dump
    // --clear gets through and is refused by dump's own check. --state is absent because main has
    // already taken it off the front.
    static const std::set<std::string> known = {"--device", "--capacities", "--book", "--clear"};
    for (const std::string& a : args)
        if (kv::IsOption(a) && !known.count(a))
            return a;
    return "";
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string state_path;
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h"))
        return kv::PrintHelp(kUsage);
    if (!args.empty() && args[0] == "--version")
        return kv::PrintVersion("kvdevice");
    // --state counts only in front of the command. Erasing it and its value makes args[0] the
    // command for everything below.
    if (!args.empty() && args[0] == "--state") {
        if (args.size() < 2)
            return kv::UsageError("kvdevice", "--state needs a file", kUsage);
        state_path = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
        return kv::UsageError("kvdevice", "no command", kUsage);
    if (const std::string option = UnknownOption(args); !option.empty())
        return kv::UsageError("kvdevice", "unknown option " + option, kUsage);
    const kv::device::DeviceStore store =
        state_path.empty() ? kv::device::DeviceStore() : kv::device::DeviceStore(state_path);
    const std::string command = args[0];
    std::string error;
    auto usage = [&command] { return kv::UsageError("kvdevice", "bad use of " + command, kUsage); };

    if (command == "init") {
        // The options alter a state in memory and the file is written once at the end, so a bad
        // option leaves the earlier device as it was.
        Json state = kv::device::DefaultState();
        for (size_t i = 1; i < args.size(); ++i) {
            // Without a following word the option falls through to the usage error instead of
            // reading past the end of args.
            if (args[i] == "--device" && i + 1 < args.size()) {
                state["device"] = args[++i];
            } else if (args[i] == "--capacities" && i + 1 < args.size()) {
                Json caps;
                if (!ParseCapacities(args[++i], caps, &error))
                    return Fail(error);
                state["capacities"] = caps;
            } else {
                return usage();
            }
        }
        return store.Write(state, &error) ? 0 : Fail(error);
    }
    if (command == "seed") {
        if (args.size() != 2)
            return usage();
        // The input is read and parsed before Modify is called, so a slow pipe on standard input
        // does not hold the state's lock.
        std::string text;
        if (!ReadInput(args[1], text, &error))
            return Fail(error);
        // With exceptions turned off, parse returns a discarded value for bad text, which has to
        // be tested before the seed is used.
        const Json seed = Json::parse(text, nullptr, false);
        if (seed.is_discarded())
            return Fail(args[1] + " is not JSON");
        // Modify's false stands for trouble with the file, and a change that returns false is
        // merely not written. merged carries Merge's own verdict out, so a refused seed also ends
        // with its message.
        bool merged = false;
        if (!store.Modify(
                [&](Json& state) {
                    merged = Merge(state, seed, &error);
                    return merged;
                },
                &error) ||
            !merged)
            return Fail(error);
        return 0;
    }
    if (command == "dump" || command == "counters") {
        Json state;
        if (!store.Read(state, &error))
            return Fail(error);
        const bool book = args.size() == 2 && args[1] == "--book";
        // dump takes at most one more word, which must be --book. counters takes none, so counters
        // --book already fails on the count.
        if (args.size() > (command == "dump" ? 2u : 1u) || (args.size() == 2 && !book))
            return usage();
        // Each choice is a Json inside state or state itself, so out refers to it without a copy.
        const Json& out = command == "counters" ? state["counters"] : book ? state["book"] : state;
        std::cout << out.dump(2) << "\n";
        return 0;
    }
    if (command == "inject") {
        if (args.size() != 2)
            return usage();
        if (args[1] == "--clear")
            return store.Modify(
                       [](Json& s) {
                           s["faults"] = Json::array();
                           return true;
                       },
                       &error)
                       ? 0
                       : Fail(error);
        Json fault = Json::parse(args[1], nullptr, false);
        if (fault.is_discarded() || !fault.is_object())
            return Fail("a fault is a JSON object: " + args[1]);
        using namespace std::chrono;
        // The stamp, in seconds since the epoch with a fraction, is the start of the time that a
        // fault's "seconds" allows. It overwrites an "injected" given in the argument.
        fault["injected"] = duration<double>(system_clock::now().time_since_epoch()).count();
        return store.Modify(
                   [&](Json& s) {
                       // Faults add up: earlier ones stay in the list until --clear or reset.
                       s["faults"].push_back(fault);
                       return true;
                   },
                   &error)
                   ? 0
                   : Fail(error);
    }
    if (command == "reset") {
        if (args.size() != 1)
            return usage();
        return store.Modify(
                   [](Json& s) {
                       // Erasing is enough, because CompleteState then fills in what is lacking.
                       // Whatever is not named here stays, such as the capacities, the lock and
                       // the passcode; a key that is already absent does no harm.
                       for (const char* k : {"counters", "faults", "last_packets", "log", "holder"})
                           s.erase(k);
                       kv::device::CompleteState(s);
                       return true;
                   },
                   &error)
                   ? 0
                   : Fail(error);
    }
    return kv::UsageError("kvdevice", "unknown command " + command, kUsage);
}
