// The widest vector instructions the channel kernels may use: the process's
// vector level, where the processor also has FMA (which they rely on).
#pragma once

namespace Kelvara3 {
namespace QuantumInformation {

// 0 the compiler's baseline, 1 AVX2 with FMA, 2 AVX-512F; capped by
// KELVARA3_SIMD as the process's level is.
int vector_level();

}  // namespace QuantumInformation
}  // namespace Kelvara3
