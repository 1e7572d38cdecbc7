/*
 * Keeps the launch registrations and the mapping from actions to events in the current user's key
 * store. Each operation opens its key anew and nothing is cached here, so the free functions and
 * the IStillImage object work on the same data. Changes return the store's error number, while
 * lookups turn a failed open into an empty result; a caller that must tell the two apart has to
 * probe the store itself.
 */
#include "platform/sti/sti.h"

#include "base/ascii.h"
#include "platform/registry/registry.h"

namespace kv::sti {

namespace reg = kv::registry;

int32_t RegisterLaunchApplication(const std::string& name, const std::string& command) {
    if (name.empty() || command.empty()) {
        return reg::kInvalidParameter;
    }
    reg::Key key;
    int32_t rc = reg::create_key(reg::Hive::current_user, kRegisteredApplicationsKey, key);
    if (rc != reg::kSuccess) {
        return rc;
    }
    return key.set(name, reg::Value::string(command));
}

int32_t UnregisterLaunchApplication(const std::string& name) {
    reg::Key key;
    // Opened, not created: before the first registration this gives kFileNotFound and leaves the
    // store as it was.
    int32_t rc = reg::open_key(reg::Hive::current_user, kRegisteredApplicationsKey, key);
    if (rc != reg::kSuccess) {
        return rc;
    }
    return key.delete_value(name);
}

std::optional<std::string> LookupLaunchApplication(const std::string& name) {
    reg::Key key;
    if (reg::open_key(reg::Hive::current_user, kRegisteredApplicationsKey, key) != reg::kSuccess) {
        return std::nullopt;
    }
    return key.query_string(name);
}

std::vector<Registration> ListLaunchApplications() {
    std::vector<Registration> out;
    reg::Key key;
    if (reg::open_key(reg::Hive::current_user, kRegisteredApplicationsKey, key) != reg::kSuccess) {
        return out;
    }
    std::vector<reg::NamedValue> values;
    if (key.values(values) != reg::kSuccess) {
        return out;
    }
    for (const reg::NamedValue& v : values) {
        // Entries without text or with an empty command are left out, so they do not count when
        // ChooseApplication looks for a single candidate.
        if (auto text = v.value.as_string(); text && !text->empty()) {
            out.push_back({v.name, *text});
        }
    }
    return out;
}

namespace {

class StillImage : public IStillImage {
public:
    int32_t RegisterLaunchApplication(const std::string& name,
                                      const std::string& command) override {
        // The qualification is needed: the bare name would find this member and recurse without
        // end.
        return kv::sti::RegisterLaunchApplication(name, command);
    }
    int32_t UnregisterLaunchApplication(const std::string& name) override {
        return kv::sti::UnregisterLaunchApplication(name);
    }
};

} // namespace

// The caller owns the object and ends it with Release(), which deletes it.
IStillImage* StiCreateInstance() {
    return new StillImage;
}

bool IsGuidText(const std::string& text) {
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    // The pattern has 38 characters without its NUL. Checking the length first keeps the index
    // below inside the pattern.
    if (text.size() != sizeof(pattern) - 1) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        // An X stands for one hexadecimal digit; other positions must match exactly, so a ";" at
        // index 9, where the first "-" belongs, fails.
        if (pattern[i] == 'X' ? !kv::ascii_is_xdigit(text[i]) : text[i] != pattern[i]) {
            return false;
        }
    }
    return true;
}

std::optional<std::string> EventForAction(const std::string& action) {
    reg::Key key;
    if (reg::open_key(reg::Hive::current_user, kButtonEventsKey, key) == reg::kSuccess) {
        // A stored value that is no GUID falls through to the defaults: a bad entry for "scan"
        // still gives the built-in event, one for "copy" gives nothing.
        if (auto guid = key.query_string(action); guid && IsGuidText(*guid)) {
            return guid;
        }
    }
    struct Default {
        const char* action;
        const char* guid;
    };
    static const Default defaults[] = {
        {"scan", "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}"},
        {"jpeg", "{38B94A1D-5D81-420B-3ADB-E9C003DD4049}"},
        {"bmp", "{38B94A1D-5D82-420B-3ADB-E9C003DD4049}"},
        {"tiff", "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}"},
        {"file", "{38B94A1D-5D83-420B-3ADB-E9C003DD4049}"},
        {"pdf", "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}"},
        {"email", "{38B94A1D-5D84-420B-3ADB-E9C003DD4049}"},
        {"vmz", "{38B94A1D-5D85-420B-3ADB-E9C003DD4049}"},
    };
    // The table is compared in lower case, so "BMP" finds "bmp"; new entries must be written in
    // lower case.
    std::string wanted = kv::ascii_lower(action);
    for (const Default& d : defaults) {
        if (wanted == d.action) {
            return std::string(d.guid);
        }
    }
    return std::nullopt;
}

} // namespace kv::sti
