// The AVX2 kernels in single precision.
#define KELVARA3_SIMD_REAL float
#include "AmplitudeSimdAvx2.inc"
