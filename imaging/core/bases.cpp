/*
 * Reduces a fraction to lowest terms with Euclid's algorithm.
 */
#include "imaging/core/bases.h"

void RstRational::reduce() {
    if (numerator == 0) {
        denominator = 1;
        return;
    }
    uint32_t divisor;
    if (numerator == 1 || denominator == 1) {
        divisor = 1;
    } else if (denominator == 0) {
        divisor = numerator;
    } else {
        // For 6/4 the pair runs (6, 4), (4, 2), (2, 0): the divisor is 2, the result 3/2.
        uint32_t a = numerator;
        uint32_t b = denominator;
        while (b != 0) {
            uint32_t r = a % b;
            a = b;
            b = r;
        }
        divisor = a;
    }
    numerator /= divisor;
    denominator /= divisor;
}
