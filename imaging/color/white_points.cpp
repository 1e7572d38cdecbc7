#include "imaging/color/white_points.h"

// Constant-initialised, so other static initialisers may use them.
constinit const RstXYZ rst_white_d50{0.9642, 1.0, 0.8249};
constinit const RstXYZ rst_white_d65{0.95045, 1.0, 1.08892};
