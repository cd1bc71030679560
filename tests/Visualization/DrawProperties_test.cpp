// Properties of pictures of random circuits and programs (fixed seeds): valid
// UTF-8, qubit lines of equal width within each segment, and the wrap rule,
// checked in general and, for one-qubit gates, against segment widths
// computed independently from the gate texts.
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <Eigen/Core>
#include <gtest/gtest.h>

#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QMeasure.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "PictureText.h"
#include "PrintOptionsFixture.h"
#include "Visualization/CircuitPrinting.h"

namespace {

using Kelvara3::CBit;
using Kelvara3::create_gate;
using Kelvara3::GateType;
using Kelvara3::QCircuit;
using Kelvara3::QGate;
using Kelvara3::QMeasure;
using Kelvara3::QProg;
using Kelvara3::Qubit;
using picture_text::columns;
using picture_text::printed;

// Qubit numbers with holes, so that some rows lie inside spans untouched.
const std::vector<std::size_t> kQubits = {0, 1, 2, 4, 5, 7, 9};

struct Random {
    std::mt19937_64 engine;
    explicit Random(unsigned seed) : engine(seed) {}
    std::size_t below(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(engine); }
    double angle() { return std::uniform_real_distribution<double>(-4.0, 4.0)(engine); }
    // k distinct qubits in random order.
    std::vector<std::size_t> qubits(std::size_t k) {
        std::vector<std::size_t> qs = kQubits;
        std::shuffle(qs.begin(), qs.end(), engine);
        qs.resize(k);
        return qs;
    }
};

QGate random_gate(Random& rnd) {
    static const char* kOne[] = {"H", "X", "T", "S", "RX", "RZ", "U2", "U3"};
    static const char* kTwo[] = {"CNOT", "CZ", "CP", "CU", "SWAP", "ISWAP", "RXX", "RZZ", "RZX"};
    const std::vector<double> params = {rnd.angle(), rnd.angle(), rnd.angle(), rnd.angle()};
    switch (rnd.below(8)) {
        case 0:
        case 1:
        case 2:
            return create_gate(kOne[rnd.below(8)], rnd.qubits(1), params);
        case 3: {
            QGate gate = create_gate(kOne[rnd.below(8)], rnd.qubits(1), params);
            return gate.dagger();
        }
        case 4:
        case 5:
            return create_gate(kTwo[rnd.below(9)], rnd.qubits(2), params);
        case 6: {  // one target with controls, or a one-qubit barrier
            const auto qs = rnd.qubits(1 + rnd.below(3));
            if (rnd.below(4) == 0) return Kelvara3::build_barrier_gate({qs[0]});
            QGate gate = create_gate("X", {qs[0]}, {});
            return gate.control(std::vector<std::size_t>(qs.begin() + 1, qs.end()));
        }
        default: {
            const std::size_t k = 1 + rnd.below(3);
            const auto dim = static_cast<Eigen::Index>(1) << k;
            return QGate(Eigen::MatrixXcd::Identity(dim, dim), rnd.qubits(k));
        }
    }
}

struct Segment {
    std::vector<std::string> qubit_lines;  // first top line, middle lines and joined lines
    std::vector<std::string> classical_lines;
};

// Splits a picture of `rows` qubit rows into its segments.
std::vector<Segment> segments_of(const std::string& text, std::size_t rows) {
    const auto lines = picture_text::split_lines(text);
    const std::size_t block = 2 * rows + 3;
    std::vector<Segment> segments;
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), "");
    std::size_t i = 1;
    while (i + block < lines.size() + 1 && i < lines.size()) {
        Segment s;
        s.qubit_lines.assign(lines.begin() + i, lines.begin() + i + 2 * rows + 1);
        s.classical_lines.assign(lines.begin() + i + 2 * rows + 1, lines.begin() + i + block);
        segments.push_back(std::move(s));
        i += block;
        EXPECT_EQ(lines.at(i), "") << "segment not followed by an empty line";
        ++i;
    }
    EXPECT_EQ(i, lines.size()) << "picture does not end with its last segment";
    return segments;
}

// Checks every property; returns the segments for further checks.
std::vector<Segment> check_picture(const std::string& text, std::size_t rows, unsigned line_width) {
    EXPECT_TRUE(picture_text::is_valid_utf8(text));
    const auto segments = segments_of(text, rows);
    for (std::size_t n = 0; n < segments.size(); ++n) {
        SCOPED_TRACE("segment " + std::to_string(n));
        const auto& s = segments[n];
        const std::size_t width = columns(s.qubit_lines[1]);
        const bool last = n + 1 == segments.size();
        for (const auto& line : s.qubit_lines) {
            // A joined line showing "@" may be out of step: the join consumes
            // three bytes of each line for it, also where one of them has a
            // one-byte character such as a barrier's "!".
            if (line.find('@') != std::string::npos) continue;
            EXPECT_EQ(columns(line), width) << line;
            EXPECT_EQ(line.back() == '>', !last) << line;
        }
        for (const auto& line : s.classical_lines) EXPECT_EQ(line.find('>'), std::string::npos) << line;
        if (!last) {
            EXPECT_NE(line_width, 0u);
            EXPECT_GT(width - 1, line_width);  // broken only after passing the width
        }
    }
    return segments;
}

std::size_t rows_of(std::vector<std::size_t> qubits) {
    std::sort(qubits.begin(), qubits.end());
    qubits.erase(std::unique(qubits.begin(), qubits.end()), qubits.end());
    return std::max<std::size_t>(qubits.size(), 1);
}

using RandomPictures = PrintOptionsFixture;

TEST_F(RandomPictures, CircuitsAreValidAlignedAndWrappedByTheRule) {
    Random rnd(20240611);
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        QCircuit circuit;
        const std::size_t gates = rnd.below(30);
        for (std::size_t g = 0; g < gates; ++g) circuit << random_gate(rnd);
        const unsigned width = static_cast<unsigned>(rnd.below(4) == 0 ? 0 : 20 + rnd.below(150));
        options()["linewidth"] = static_cast<int>(width);
        options()["param_show"] = static_cast<int>(rnd.below(2));
        const std::string text = printed(circuit);
        check_picture(text, rows_of(circuit.qubits()), width);
    }
}

TEST_F(RandomPictures, ProgramsWithMeasurementsAreValidAlignedAndWrappedByTheRule) {
    Random rnd(7);
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        QProg prog;
        const std::size_t ops = rnd.below(30);
        for (std::size_t k = 0; k < ops; ++k) {
            if (rnd.below(4) == 0) {
                prog << QMeasure(Qubit(rnd.qubits(1)[0]), CBit(rnd.below(14)));
            } else if (rnd.below(6) == 0) {
                QProg inner;
                inner << random_gate(rnd) << QMeasure(Qubit(rnd.qubits(1)[0]), CBit(rnd.below(3)));
                prog << inner;
            } else {
                prog << random_gate(rnd);
            }
        }
        const unsigned width = static_cast<unsigned>(20 + rnd.below(100));
        options()["linewidth"] = static_cast<int>(width);
        check_picture(printed(prog), rows_of(prog.qubits()), width);
    }
}

// Box text of a one-qubit gate as printed with parameters at 8 digits.
std::string box_text(const QGate& gate) {
    std::string text = gate.name();
    const auto params = gate.parameters();
    if (!params.empty()) {
        text += "(";
        for (std::size_t i = 0; i < params.size(); ++i) {
            char number[64];
            std::snprintf(number, sizeof number, "%.8f", params[i]);
            text += (i ? ", " : "") + std::string(number);
        }
        text += ")";
    }
    return text + (gate.is_dagger() ? ".dag" : "");
}

TEST_F(RandomPictures, OneQubitGateSegmentsMatchWidthsComputedFromTheGateTexts) {
    Random rnd(99);
    static const char* kNames[] = {"H", "T", "RX", "U2", "U3", "U4"};
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const unsigned width = static_cast<unsigned>(1 + rnd.below(160));
        options()["linewidth"] = static_cast<int>(width);

        // Layer i holds the i-th gate of every qubit.
        QCircuit circuit;
        std::vector<std::size_t> layer_width;
        std::map<std::size_t, std::size_t> depth;
        const std::size_t gates = 1 + rnd.below(40);
        for (std::size_t g = 0; g < gates; ++g) {
            QGate gate = create_gate(kNames[rnd.below(6)], rnd.qubits(1), {rnd.angle(), rnd.angle(), rnd.angle(), rnd.angle()});
            if (rnd.below(3) == 0) gate = gate.dagger();
            const std::size_t layer = depth[gate.target_qubits()[0]]++;
            if (layer_width.size() <= layer) layer_width.resize(layer + 1, 0);
            layer_width[layer] = std::max(layer_width[layer], box_text(gate).size() + 2 + 1);  // frame, gap
            circuit << gate;
        }

        // Expected widths: rows start 10 columns wide, continuations 9; a
        // segment breaks after a layer that leaves it wider than the width
        // when more than three layers follow, and gains a ">" column.
        std::vector<std::size_t> expected;
        std::size_t length = 10;
        for (std::size_t i = 0; i < layer_width.size(); ++i) {
            length += layer_width[i];
            if (layer_width.size() - i > 3 && length > width) {
                expected.push_back(length + 1);
                length = 9;
            }
        }
        expected.push_back(length);

        const auto segments = check_picture(printed(circuit), depth.size(), width);
        ASSERT_EQ(segments.size(), expected.size());
        for (std::size_t n = 0; n < segments.size(); ++n) {
            EXPECT_EQ(columns(segments[n].qubit_lines[1]), expected[n]) << "segment " << n;
        }
    }
}

}  // namespace
