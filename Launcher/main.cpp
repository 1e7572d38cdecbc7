#include <string>
#include <vector>

#include "Launcher/launcher_app.h"

int main(int argc, char** argv) {
    return launcher::LauncherMain(std::vector<std::string>(argv + 1, argv + argc));
}
