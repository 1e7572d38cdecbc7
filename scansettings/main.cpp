#include "scansettings/palimbe_app.h"

int main() {
    return PalimbeMain();
}
