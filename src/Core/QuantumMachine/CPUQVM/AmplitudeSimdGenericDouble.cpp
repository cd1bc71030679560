// The baseline kernels in double precision.
#define KELVARA3_SIMD_REAL double
#include "AmplitudeSimdGeneric.inc"
