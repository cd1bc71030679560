// Prints the vector level this process runs at (0 generic, 1 AVX2, 2 AVX-512),
// after asking for it from several threads at once: KELVARA3_SIMD is read as
// the test that starts this program sets it.
#include <cstdio>
#include <thread>
#include <vector>

#include "Core/QuantumMachine/CPUQVM/VectorLevel.h"

int main() {
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k) threads.emplace_back([] { (void)Kelvara3::vector_level(); });
    const int level = Kelvara3::vector_level();
    for (auto& t : threads) t.join();
    std::printf("%d\n", level);
    return 0;
}
