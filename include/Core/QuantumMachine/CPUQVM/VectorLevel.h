// The widest vector instruction set this process uses, read once: 0 the
// compiler's baseline, 1 AVX2, 2 AVX-512F (always 0 off x86-64 GCC).
// KELVARA3_SIMD=generic or =avx2 caps it, so that every level can be checked
// on one machine, and so does a build whose kernels stop at a narrower set
// (KELVARA3_VECTOR_LEVELS). A KELVARA3_SIMD that names no level (generic, avx2,
// avx512; an empty one is unset) or a level that the processor or the build
// lacks is named in one line on stderr, once, and the widest level there is
// runs. Kernels that also need FMA check for it themselves.
#pragma once

namespace Kelvara3 {

int vector_level();

}  // namespace Kelvara3
