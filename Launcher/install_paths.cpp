// The install step's helper: writes the paths of the installed editor and
// push-scan program into the machine hive's "HOLNIX" key, which the
// Launcher's buttons read. Usage: kvlauncher-install-paths EDITOR PUSHSCAN
#include <cstdio>

#include "platform/registry/registry.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s EDITOR PUSHSCAN\n", argv[0]);
        return 64;
    }
    kv::registry::Key key;
    int32_t r = kv::registry::create_key(kv::registry::Hive::local_machine,
                                         "Software\\Kelo Vekar\\Brindlecote\\HOLNIX", key);
    if (r == 0)
        r = key.set("VYDNAME", kv::registry::Value::string(argv[1]));
    if (r == 0)
        r = key.set("WYRNAME", kv::registry::Value::string(argv[2]));
    if (r != 0) {
        std::fprintf(stderr, "%s: cannot write the machine hive (error %d)\n", argv[0], int(r));
        return 1;
    }
    return 0;
}
