// Built with -mavx512f -mavx2 -mfma; called only where the processor has them.
#define Eigen Kelvara3EigenAvx512
#define HERMITIAN_EIGEN_LEVEL avx512
#include "HermitianEigenLevel.inc"
