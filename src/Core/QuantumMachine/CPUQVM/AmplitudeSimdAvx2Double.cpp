// The AVX2 kernels in double precision.
#define KELVARA3_SIMD_REAL double
#include "AmplitudeSimdAvx2.inc"
