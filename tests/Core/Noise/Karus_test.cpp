// Kraus operations keep their qubits and matrices as given.
#include "Core/Noise/Karus.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Karus, KeepsOrderAndCopiesIndependently) {
    using M = Kelvara3::Karus::Matrix;
    const std::vector<M> ms{M{{1, 0}, {0, 0}, {0, 0}, {0, 1}}, M{{0, 0}, {0, 1}, {1, 0}, {0, 0}}};
    auto copy = std::make_unique<Kelvara3::Karus>(Kelvara3::Karus({2, 0}, ms));
    const Kelvara3::Karus k = *copy;
    copy.reset();  // the copy shares nothing with the released source
    EXPECT_EQ(k.qubits(), (std::vector<std::size_t>{2, 0}));
    EXPECT_EQ(k.karus_matrices(), ms);
}

}  // namespace
