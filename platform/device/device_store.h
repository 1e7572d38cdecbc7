// The emulated device's state file: JSON, read and replaced whole.
//
// Its path is $KV_DEVICE_STATE, else $XDG_STATE_HOME/kelovekar/kvdevice.json.
// Every change holds an exclusive flock on "<file>.lock" from the read to
// the rename of a temporary file written beside it, so two processes (two
// programs calling the library, or the library and kvdevice) never lose each
// other's changes, and a crash leaves the previous file.
#pragma once

#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace kv::device {

using Json = nlohmann::ordered_json;

// The state of a device that has just been set up: default name, online,
// the usual capacities, an empty book, no lock.
Json DefaultState();

// The file's text of a state: what dump(2) gives, and a newline.
std::string StateText(const Json& state);

// Fills in whatever a state lacks (older or hand-written files).
void CompleteState(Json& state);

class DeviceStore {
public:
    // The path from the environment.
    DeviceStore();
    explicit DeviceStore(std::string path);

    const std::string& path() const { return path_; }

    // Reads the state (the default when there is no file). False with a
    // message in *error when the file cannot be read or is not a JSON object.
    bool Read(Json& state, std::string* error) const;

    // Whether a write waits until the new file is on the disk. Either way
    // the new file takes the old one's place whole (renamed, or the two
    // names exchanged), so a crash of the process never tears it; only a
    // power loss can take the last change with it.
    enum class Flush { wait, no_wait };

    // Reads the state, lets change() alter it, and writes it back when
    // change() returns true; all under the lock. False with a message when
    // the file cannot be read, parsed or written.
    bool Modify(const std::function<bool(Json&)>& change, std::string* error,
                Flush flush = Flush::wait) const;

    // Replaces the state whole, under the lock.
    bool Write(const Json& state, std::string* error) const;

private:
    std::string path_;
};

} // namespace kv::device
