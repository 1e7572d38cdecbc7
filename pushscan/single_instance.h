// The push-scan program's named single-instance guard.
#pragma once

#include <string>

#include "platform/instance/instance.h"

class CSingleInstanceMutex {
public:
    explicit CSingleInstanceMutex(const std::string& name) : mutex_(name) {}
    // True when another instance of this user holds the name.
    bool AlreadyExists() const { return mutex_.AlreadyExists(); }

private:
    kv::instance::SingleInstanceMutex mutex_;
};
