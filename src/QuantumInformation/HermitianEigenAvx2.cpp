// Built with -mavx2 -mfma; called only where the processor has both.
#define Eigen Kelvara3EigenAvx2
#define HERMITIAN_EIGEN_LEVEL avx2
#include "HermitianEigenLevel.inc"
