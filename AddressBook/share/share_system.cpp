#include "AddressBook/share/share_system.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "AddressBook/model/utf16.h"

bool CShareSystem::AccountExists(const std::u16string& name) {
    if (name.empty())
        return false;
    const std::string user = Utf16ToUtf8(name);
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? size_t(size) : 1024);
    for (;;) {
        struct passwd entry;
        struct passwd* found = nullptr;
        const int rc = getpwnam_r(user.c_str(), &entry, buffer.data(), buffer.size(), &found);
        if (rc == ERANGE && buffer.size() < (size_t(1) << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        return rc == 0 && found != nullptr;
    }
}

bool ShareElevationWanted() {
    return geteuid() != 0;
}

namespace {

// The kept object, made when the place holds none; null when it cannot be made.
CEasySetting* Object(CShareSystem& system, std::unique_ptr<CEasySetting>& place, void* owner) {
    if (!place)
        place = system.CreateElevated(owner);
    return place.get();
}

template <class Result, class Call>
Result CallElevated(CShareSystem& system, std::unique_ptr<CEasySetting>& place, void* owner,
                    Result failed, Call call) {
    CEasySetting* object = Object(system, place, owner);
    if (object == nullptr)
        return failed;
    try {
        return call(*object);
    } catch (const CShareCallError&) {
        place.reset();
        return failed;
    }
}

} // namespace

int32_t CallCreateUser(CShareSystem& system, const std::u16string& user,
                       const std::u16string& password, const std::u16string& comment,
                       std::unique_ptr<CEasySetting>& place, void* owner) {
    return CallElevated<int32_t>(system, place, owner, 0, [&](CEasySetting& o) {
        return o.CreateUser(user, password, comment) == CEasySetting::kOk ? 1 : 0;
    });
}

uint16_t CallSetKyoyu(CShareSystem& system, const std::u16string& folder,
                      const std::u16string& share, const std::u16string& user,
                      const std::u16string& password, const std::u16string& remark,
                      std::unique_ptr<CEasySetting>& place, void* owner) {
    return CallElevated<uint16_t>(system, place, owner, 1, [&](CEasySetting& o) {
        return o.SetKyoyu(folder, share, user, password, remark);
    });
}

uint16_t CallClearKyoyu(CShareSystem& system, const std::u16string& server,
                        const std::u16string& share, const std::u16string& user,
                        std::unique_ptr<CEasySetting>& place, void* owner) {
    return CallElevated<uint16_t>(system, place, owner, 1, [&](CEasySetting& o) {
        return o.ClearKyoyu(server, share, user);
    });
}
