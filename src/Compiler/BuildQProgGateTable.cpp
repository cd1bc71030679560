// The builder's vocabulary: 133 gate names, each creating one gate of a kind
// the circuit model knows or a fixed sequence of such gates. Every step of a
// sequence runs another entry of the same table, so a step naming a sequence
// ("SX" inside "XXMinusYY", "C3X" inside "C4X") expands in turn into gates of
// their own in the innermost block; a name never yields a nested circuit.
#include <cstddef>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Compiler/BuildQProg.h"
#include "Core/QuantumCircuit/QuantumGate/CreateGate.h"
#include "Core/Utilities/MadeOnce.h"

namespace KelvaraCompiler {

namespace {

using Qubits = QProgNodeCollector::Qubits;
using Parameters = QProgNodeCollector::Parameters;

constexpr double kPi = 3.14159265358979323846;

// Every entry refuses lists shorter than the positions it reads before it
// appends anything (the factory would otherwise read past them).
void require(const char* name, const Qubits& qubits, std::size_t qubit_count, const Parameters& parameters,
             std::size_t parameter_count) {
    if (qubits.size() < qubit_count || parameters.size() < parameter_count) {
        throw std::out_of_range(fmt::format("{} needs {} qubit(s) and {} parameter(s), given {} and {}.", name,
                                            qubit_count, parameter_count, qubits.size(), parameters.size()));
    }
}

// Names of one gate kind that the gate factory makes by its own name; the
// gate reads the first `qubits` qubits and `parameters` parameters.
struct SimpleGate {
    std::vector<const char*> names;
    const char* kind;
    std::size_t qubits;
    std::size_t parameters;
};

const std::vector<SimpleGate>& simple_gates() {
    static Kelvara3::Immortal<const std::vector<SimpleGate>> gates;
    return gates.get([] {
        return std::vector<SimpleGate>{
            {{"I", "i", "id", "U0", "u0"}, "I", 1, 0},
            {{"H", "h"}, "H", 1, 0},
            {{"X", "x"}, "X", 1, 0},
            {{"X1", "x1"}, "X1", 1, 0},
            {{"Y", "y"}, "Y", 1, 0},
            {{"Y1", "y1"}, "Y1", 1, 0},
            {{"Z", "z"}, "Z", 1, 0},
            {{"Z1", "z1"}, "Z1", 1, 0},
            {{"S", "s"}, "S", 1, 0},
            {{"T", "t"}, "T", 1, 0},
            {{"P", "p", "PHASE", "phase"}, "P", 1, 1},
            {{"RX", "rx"}, "RX", 1, 1},
            {{"RY", "ry"}, "RY", 1, 1},
            {{"RZ", "rz"}, "RZ", 1, 1},
            {{"U1", "u1"}, "U1", 1, 1},
            {{"U2", "u2"}, "U2", 1, 2},
            {{"RPHI", "RPhi"}, "RPHI", 1, 2},
            {{"U3", "u3"}, "U3", 1, 3},
            {{"U4", "u4"}, "U4", 1, 4},
            {{"CNOT", "cnot", "CX", "cx"}, "CNOT", 2, 0},
            {{"CZ", "cz"}, "CZ", 2, 0},
            {{"SWAP", "swap"}, "SWAP", 2, 0},
            {{"ISWAP", "iswap"}, "ISWAP", 2, 0},
            {{"CP", "cp"}, "CP", 2, 1},
            {{"CU", "cu"}, "CU", 2, 4},
            {{"RXX", "rxx"}, "RXX", 2, 1},
            {{"RYY", "ryy"}, "RYY", 2, 1},
            {{"RZZ", "rzz"}, "RZZ", 2, 1},
            {{"RZX", "rzx"}, "RZX", 2, 1},
            {{"TOFFOLI", "toffoli", "CCX", "ccx"}, "TOFFOLI", 3, 0},
        };
    });
}

// One step of a fixed sequence: a table name, the positions in the caller's
// qubit list it acts on (controls first), and its angles.
struct Step {
    const char* gate;
    std::vector<std::size_t> at;
    std::vector<double> angles;
};

const std::vector<Step>& ch_steps() {
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"H", {1}, {}}, {"SDG", {1}, {}}, {"CNOT", {0, 1}, {}}, {"H", {1}, {}}, {"T", {1}, {}}, {"CNOT", {0, 1}, {}},
            {"T", {1}, {}}, {"H", {1}, {}},   {"S", {1}, {}},       {"X", {1}, {}}, {"S", {0}, {}},
        };
    });
}

// Controlled-controlled-controlled sqrt(X) on position 3: each H CP(+-pi/8) H
// is a controlled X^(+-1/8), arranged along a Gray code of the controls.
const std::vector<Step>& c3sqrtx_steps() {
    constexpr double e = kPi / 8;
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"H", {3}, {}},       {"CP", {0, 3}, {e}},  {"H", {3}, {}}, {"CNOT", {0, 1}, {}}, {"H", {3}, {}},
            {"CP", {1, 3}, {-e}}, {"H", {3}, {}},       {"CNOT", {0, 1}, {}}, {"H", {3}, {}}, {"CP", {1, 3}, {e}},
            {"H", {3}, {}},       {"CNOT", {1, 2}, {}}, {"H", {3}, {}}, {"CP", {2, 3}, {-e}}, {"H", {3}, {}},
            {"CNOT", {0, 2}, {}}, {"H", {3}, {}},       {"CP", {2, 3}, {e}}, {"H", {3}, {}}, {"CNOT", {1, 2}, {}},
            {"H", {3}, {}},       {"CP", {2, 3}, {-e}}, {"H", {3}, {}}, {"CNOT", {0, 2}, {}}, {"H", {3}, {}},
            {"CP", {2, 3}, {e}},  {"H", {3}, {}},
        };
    });
}

const std::vector<Step>& c3x_steps() {
    constexpr double e = kPi / 8;
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"H", {3}, {}},       {"P", {0}, {e}},      {"P", {1}, {e}},      {"P", {2}, {e}},      {"P", {3}, {e}},
            {"CNOT", {0, 1}, {}}, {"P", {1}, {-e}},     {"CNOT", {0, 1}, {}}, {"CNOT", {1, 2}, {}}, {"P", {2}, {-e}},
            {"CNOT", {0, 2}, {}}, {"P", {2}, {e}},      {"CNOT", {1, 2}, {}}, {"P", {2}, {-e}},     {"CNOT", {0, 2}, {}},
            {"CNOT", {2, 3}, {}}, {"P", {3}, {-e}},     {"CNOT", {1, 3}, {}}, {"P", {3}, {e}},      {"CNOT", {2, 3}, {}},
            {"P", {3}, {-e}},     {"CNOT", {0, 3}, {}}, {"P", {3}, {e}},      {"CNOT", {2, 3}, {}}, {"P", {3}, {-e}},
            {"CNOT", {1, 3}, {}}, {"P", {3}, {e}},      {"CNOT", {2, 3}, {}}, {"P", {3}, {-e}},     {"CNOT", {0, 3}, {}},
            {"H", {3}, {}},
        };
    });
}

// X on position 4 under four controls: sqrt(X) controlled by 3, toggled by
// the C3X so that it survives only when 0..2 are set, completed by C3SQRTX.
const std::vector<Step>& c4x_steps() {
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"H", {4}, {}},          {"CP", {3, 4}, {kPi / 2}},  {"H", {4}, {}},
            {"C3X", {0, 1, 2, 3}, {}}, {"H", {4}, {}},           {"CP", {3, 4}, {-kPi / 2}},
            {"H", {4}, {}},          {"C3X", {0, 1, 2, 3}, {}}, {"C3SQRTX", {0, 1, 2, 4}, {}},
        };
    });
}

// Toffoli up to relative phases on the controls' states: cheaper than TOFFOLI.
const std::vector<Step>& rccx_steps() {
    constexpr double t = kPi / 4;
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"U2", {2}, {0.0, kPi}}, {"P", {2}, {t}},  {"CNOT", {1, 2}, {}}, {"P", {2}, {-t}}, {"CNOT", {0, 2}, {}},
            {"P", {2}, {t}},         {"CNOT", {1, 2}, {}}, {"P", {2}, {-t}}, {"U2", {2}, {0.0, kPi}},
        };
    });
}

// Three-control Toffoli up to relative phases.
const std::vector<Step>& rc3x_steps() {
    constexpr double t = kPi / 4;
    static Kelvara3::Immortal<const std::vector<Step>> steps;
    return steps.get([] {
        return std::vector<Step>{
            {"U2", {3}, {0.0, kPi}}, {"P", {3}, {t}},         {"CNOT", {2, 3}, {}}, {"P", {3}, {-t}},
            {"U2", {3}, {0.0, kPi}}, {"CNOT", {0, 3}, {}},    {"P", {3}, {t}},      {"CNOT", {1, 3}, {}},
            {"P", {3}, {-t}},        {"CNOT", {0, 3}, {}},    {"P", {3}, {t}},      {"CNOT", {1, 3}, {}},
            {"P", {3}, {-t}},        {"U2", {3}, {0.0, kPi}}, {"P", {3}, {t}},      {"CNOT", {2, 3}, {}},
            {"P", {3}, {-t}},        {"U2", {3}, {0.0, kPi}},
        };
    });
}

[[maybe_unused]] const bool g_steps_on_load = (simple_gates(), ch_steps(), c3sqrtx_steps(), c3x_steps(),
                                               c4x_steps(), rccx_steps(), rc3x_steps(), true);

}  // namespace

void QProgNodeCollector::prepare_create_gate_fun() {
    // A sequence of table entries, checked once up front.
    const auto sequence = [this](std::initializer_list<const char*> names, std::size_t qubit_count,
                                 std::size_t parameter_count, const GateBuilder& body) {
        for (const char* name : names) {
            m_gate_table[name] = [name, qubit_count, parameter_count, body](const Qubits& q, const Parameters& p) {
                require(name, q, qubit_count, p, parameter_count);
                body(q, p);
            };
        }
    };
    const auto fixed = [this, sequence](std::initializer_list<const char*> names, std::size_t qubit_count,
                                        const std::vector<Step>& steps) {
        sequence(names, qubit_count, 0, [this, all = &steps](const Qubits& q, const Parameters&) {
            for (const Step& step : *all) {
                Qubits at;
                for (std::size_t position : step.at) {
                    at.push_back(q[position]);
                }
                call(step.gate, at, step.angles);
            }
        });
    };

    // One gate of a kind the gate factory knows, under that kind's name.
    for (const SimpleGate& gate : simple_gates()) {
        for (const char* name : gate.names) {
            m_gate_table[name] = [this, name, &gate](const Qubits& q, const Parameters& p) {
                require(name, q, gate.qubits, p, gate.parameters);
                append(Kelvara3::create_gate(gate.kind, q, p));
            };
        }
    }

    // Fixed-angle phases; any given parameters are ignored.
    sequence({"SDG"}, 1, 0, [this](const Qubits& q, const Parameters&) {
        append(Kelvara3::create_gate("P", q, {-kPi / 2}));
    });
    sequence({"TDG"}, 1, 0, [this](const Qubits& q, const Parameters&) { call("P", q, {-kPi / 4}); });

    // sqrt(X) and its inverse up to a global phase: these are RX(+-pi/2).
    sequence({"SX", "sx"}, 1, 0, [this](const Qubits& q, const Parameters& p) {
        call("SDG", q, p);
        call("H", q, p);
        call("SDG", q, p);
    });
    sequence({"SXDG", "SXdg", "sxdg"}, 1, 0, [this](const Qubits& q, const Parameters& p) {
        call("S", q, p);
        call("H", q, p);
        call("S", q, p);
    });
    sequence({"DCX", "dcx"}, 2, 0, [this](const Qubits& q, const Parameters&) {
        call("CNOT", {q[0], q[1]}, {});
        call("CNOT", {q[1], q[0]}, {});
    });
    // Controlled S and S-dagger: one controlled phase each.
    sequence({"CS", "cs"}, 2, 0, [this](const Qubits& q, const Parameters&) { call("CP", {q[0], q[1]}, {kPi / 2}); });
    sequence({"CSDG", "CSdg", "csdg"}, 2, 0,
             [this](const Qubits& q, const Parameters&) { call("CP", {q[0], q[1]}, {-kPi / 2}); });
    sequence({"CCZ", "ccz"}, 3, 0, [this](const Qubits& q, const Parameters& p) {
        call("H", {q[2]}, {});
        call("TOFFOLI", q, p);
        call("H", {q[2]}, {});
    });
    // Echoed cross-resonance: Z side on q0, X side on q1.
    sequence({"ECR", "ecr"}, 2, 0, [this](const Qubits& q, const Parameters&) {
        call("RZX", q, {kPi / 4});
        call("X", {q[0]}, {});
        call("RZX", q, {-kPi / 4});
    });
    // Rotation by theta about the equatorial axis at angle phi.
    sequence({"R", "r"}, 1, 2, [this](const Qubits& q, const Parameters& p) {
        const double theta = p[0];
        const double phi = p[1];
        call("U3", q, {theta, phi - kPi / 2, kPi / 2 - phi});
    });
    // The two share one circuit and differ in the signs of beta and of
    // q1's rotation, both given by `sign` (-1 for XXMinusYY, +1 for XXPlusYY).
    const auto xx_yy = [this](const Qubits& q, const Parameters& p, double sign) {
        const double theta = p[0];
        const double beta = p[1];
        call("RZ", {q[1]}, {sign * beta});
        call("RZ", {q[0]}, {-kPi / 2});
        call("SX", {q[0]}, {});
        call("RZ", {q[0]}, {kPi / 2});
        call("S", {q[1]}, {});
        call("CNOT", {q[0], q[1]}, {});
        call("RY", {q[0]}, {theta * 0.5});
        call("RY", {q[1]}, {sign * (theta * 0.5)});
        call("CNOT", {q[0], q[1]}, {});
        call("SDG", {q[1]}, {});
        call("RZ", {q[0]}, {-kPi / 2});
        call("SXDG", {q[0]}, {});
        call("RZ", {q[0]}, {kPi / 2});
        call("RZ", {q[1]}, {-sign * beta});
    };
    // XXMinusYY(theta, beta) on (q0, q1), basis index 2*q1 + q0: identity on
    // |01>, |10>; on |00>, |11> the block [[c, -i s e^{-i beta}],
    // [-i s e^{i beta}, c]] with c = cos(theta/2), s = sin(theta/2), that is
    // exp(-i theta/4 (XX - YY)) with the beta phase carried by q0.
    sequence({"XXMinusYY", "xx_minus_yy"}, 2, 2,
             [xx_yy](const Qubits& q, const Parameters& p) { xx_yy(q, p, -1.0); });
    // XXPlusYY(theta, beta) keeps the opposite signs of the usual form: on
    // |01>, |10> (index 2*q1 + q0) the block [[c, i s e^{i beta}],
    // [i s e^{-i beta}, c]], identity on |00>, |11>; that is
    // exp(+i theta/4 (XX + YY)) with the beta phase reversed, or the usual
    // XXPlusYY(-theta, -beta).
    sequence({"XXPlusYY", "xx_plus_yy"}, 2, 2,
             [xx_yy](const Qubits& q, const Parameters& p) { xx_yy(q, p, 1.0); });
    sequence({"V", "v"}, 1, 0, [this](const Qubits& q, const Parameters& p) {
        call("SDG", q, p);
        call("H", q, p);
    });
    sequence({"W", "w"}, 1, 0, [this](const Qubits& q, const Parameters& p) {
        call("H", q, p);
        call("S", q, p);
    });
    // Controlled H up to a global phase of e^{i pi/4}.
    fixed({"CH", "ch"}, 2, ch_steps());
    sequence({"CRX", "crx"}, 2, 1, [this](const Qubits& q, const Parameters& p) {
        const double theta = p[0];
        call("P", {q[1]}, {kPi / 2});
        call("CNOT", {q[0], q[1]}, {});
        call("U3", {q[1]}, {-theta * 0.5, 0.0, 0.0});
        call("CNOT", {q[0], q[1]}, {});
        call("U3", {q[1]}, {theta * 0.5, -kPi / 2, 0.0});
    });
    sequence({"CRY", "cry"}, 2, 1, [this](const Qubits& q, const Parameters& p) {
        const double theta = p[0];
        call("RY", {q[1]}, {theta * 0.5});
        call("CNOT", {q[0], q[1]}, {});
        call("RY", {q[1]}, {-theta * 0.5});
        call("CNOT", {q[0], q[1]}, {});
    });
    sequence({"CRZ", "crz"}, 2, 1, [this](const Qubits& q, const Parameters& p) {
        const double theta = p[0];
        call("RZ", {q[1]}, {theta * 0.5});
        call("CNOT", {q[0], q[1]}, {});
        call("RZ", {q[1]}, {-theta * 0.5});
        call("CNOT", {q[0], q[1]}, {});
    });
    sequence({"CSWAP", "cswap"}, 3, 0, [this](const Qubits& q, const Parameters&) {
        call("CNOT", {q[2], q[1]}, {});
        call("TOFFOLI", {q[0], q[1], q[2]}, {});
        call("CNOT", {q[2], q[1]}, {});
    });
    sequence({"CSX", "csx"}, 2, 0, [this](const Qubits& q, const Parameters&) {
        call("H", {q[1]}, {});
        call("CP", {q[0], q[1]}, {kPi / 2});
        call("H", {q[1]}, {});
    });
    sequence({"CU3"}, 2, 3, [this](const Qubits& q, const Parameters& p) {
        const double theta = p[0];
        const double phi = p[1];
        const double lambda = p[2];
        call("P", {q[0]}, {(lambda + phi) * 0.5});
        call("P", {q[1]}, {(lambda - phi) * 0.5});
        call("CNOT", {q[0], q[1]}, {});
        call("U3", {q[1]}, {-theta * 0.5, 0.0, -(phi + lambda) * 0.5});
        call("CNOT", {q[0], q[1]}, {});
        call("U3", {q[1]}, {theta * 0.5, phi, 0.0});
    });
    sequence({"CY"}, 2, 0, [this](const Qubits& q, const Parameters&) {
        call("SDG", {q[1]}, {});
        call("CNOT", {q[0], q[1]}, {});
        call("S", {q[1]}, {});
    });
    fixed({"C3SQRTX"}, 4, c3sqrtx_steps());
    fixed({"C3X"}, 4, c3x_steps());
    fixed({"C4X"}, 5, c4x_steps());
    fixed({"RCCX"}, 3, rccx_steps());
    fixed({"RC3X"}, 4, rc3x_steps());

    // Aliases: copies of their source's entry, which behave exactly like it.
    const auto alias = [this](std::initializer_list<const char*> names, const char* source) {
        const GateBuilder entry = m_gate_table.at(source);
        for (const char* name : names) {
            m_gate_table[name] = entry;
        }
    };
    alias({"sdg", "Sdg"}, "SDG");
    alias({"tdg", "Tdg"}, "TDG");
    alias({"CR", "cr", "CU1", "cu1", "CPHASE", "cphase"}, "CP");
    alias({"cu3"}, "CU3");
    alias({"cy"}, "CY");
    alias({"c3sqrtx"}, "C3SQRTX");
    alias({"c3x"}, "C3X");
    alias({"c4x"}, "C4X");
    alias({"rccx"}, "RCCX");
    alias({"rc3x"}, "RC3X");
}

}  // namespace KelvaraCompiler
