// The baseline kernels in single precision.
#define KELVARA3_SIMD_REAL float
#include "AmplitudeSimdGeneric.inc"
