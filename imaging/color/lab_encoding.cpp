#include "imaging/color/lab_encoding.h"

// Constant-initialised, so other static initialisers may use them.
constinit const RstLabEncoding rst_default_lab_encoding(8, 100, 0, 170, 128, 200, 96);
constinit const RstLabEncoding rst_icc_lab_encoding(8, 100, 0, 255, 128, 255, 128);
