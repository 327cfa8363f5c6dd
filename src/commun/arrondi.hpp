#pragma once
// Rounding of stored values, the one helper used everywhere.

namespace dorvane {

// Rounds x to n decimals, halves to even, of the exact stored binary value:
// the correctly rounded decimal form (as printf("%.*f") gives it), read back.
// Non-finite values are returned unchanged.
double arrondi(double x, int n);

}  // namespace dorvane
