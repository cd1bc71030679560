// Circuits and programs built and flattened on many threads get distinct names.
#include "Core/QuantumCircuit/QProg.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(NameCounters, DistinctUnderConcurrentBuilding) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 40;
    // One inner vector per thread, sized before the threads start. Thread t appends to names[t]
    // alone and the outer vector is not resized, so no lock is needed.
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::thread> pool;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run; names is
        // captured by reference and outlives them thanks to the join below.
        pool.emplace_back([t, &names] {
            for (int i = 0; i < kPerThread; ++i) {
                Kelvara3::QCircuit c;
                c << Kelvara3::QGate(Kelvara3::GateType::H, {static_cast<std::size_t>(t)}, {});
                c.control_in_place({100});
                Kelvara3::QProg p(3);
                p << c;
                const Kelvara3::QProg flat = p.flatten();
                names[t].push_back(c.name());
                names[t].push_back(c.qubit_register().name);
                names[t].push_back(p.name());
                names[t].push_back(p.qubit_register().name);
                names[t].push_back(flat.name());
                names[t].push_back(flat.qubit_register().name);
            }
        });
    }
    for (auto& th : pool) th.join();
    std::set<std::string> all;
    for (const auto& v : names) all.insert(v.begin(), v.end());
    // The set drops duplicates, so its size reaches 8 * 40 * 6 = 1920 only if no two names
    // collide, across threads, objects and registers alike.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kPerThread * 6));
}

}  // namespace
