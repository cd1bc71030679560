// The widest vector instructions the channel kernels may use on this
// processor, read once per process.
#pragma once

namespace Kelvara3 {
namespace QuantumInformation {

// 0 the compiler's baseline, 1 AVX2 with FMA, 2 AVX-512F (always 0 off
// x86-64 GCC). KELVARA3_SIMD=generic or =avx2 caps it, so that every level
// can be checked on one machine.
int vector_level();

}  // namespace QuantumInformation
}  // namespace Kelvara3
