/*
 * Hands the arguments after the program name to PalimbeMain and returns its exit code.
 */
#include <string>
#include <vector>

#include "scansettings/palimbe_app.h"

int main(int argc, char** argv) {
    return PalimbeMain(std::vector<std::string>(argv + 1, argv + argc));
}
