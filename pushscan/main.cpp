#include <string>
#include <vector>

#include "pushscan/push_scan_app.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return PushScanMain(args);
}
