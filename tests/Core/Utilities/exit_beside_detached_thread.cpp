// A program whose main returns while a detached thread is inside the library:
// it writes programs as text and reads them back, draws them (to a string and
// to a file), and runs noisy circuits, over and over. The exit handlers run
// while that thread works on, so nothing it reads may be destroyed by them.
// The process must end with main's status, never by a signal.
//
// Argument: the microseconds main waits, once the thread has been through
// everything once, before it returns (the test varies them).
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>

#include "Core/Noise/NoiseChannels.h"
#include "Core/Noise/NoiseModel.h"
#include "Core/QuantumCircuit/QCircuit.h"
#include "Core/QuantumCircuit/QProg.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumMachine/CPUQVM/CPUQVM.h"
#include "Visualization/CircuitPrinting.h"
#include "Visualization/DrawPicture.h"
#include "Visualization/KelvaraOptions.h"

namespace {

using namespace Kelvara3;

std::atomic<long> g_rounds{0};

void round_of_work(const std::string& picture_file) {
    QProg prog;
    prog << QGate(GateType::H, {0}, {}) << QGate(GateType::CNOT, {0, 1}, {})
         << QGate(GateType::RY, {2}, {0.4}) << QGate(GateType::TOFFOLI, {0, 1, 2}, {})
         << QMeasure(Qubit(0), CBit(0)) << QMeasure(Qubit(2), CBit(1));
    const QProg read(prog.vimrair(8), false);
    std::ostringstream text;
    text << read << gate_type_name(GateType::CNOT) << noise_model_name_map().size()
         << KelvaraOptions::cout_options().at("linewidth");
    DrawPicture picture(read, {{"all", 1}}, 120);
    picture.init({0, 1, 2}, {0, 1});
    picture.draw_by_layer();
    picture.present(picture_file);
    NoiseModel model;
    model.add_all_qubit_quantum_error(depolarizing_error(0.1), {GateType::H});
    model.add_all_qubit_quantum_error(amplitude_damping_error(0.05), {GateType::RY});
    CPUQVM<double> vm;
    vm.run(read, 20, model);
}

}  // namespace

int main(int argc, char** argv) {
    const long wait_us = argc > 1 ? std::atol(argv[1]) : 0;
    const std::string picture_file = "/tmp/kelvara_exit_picture_" + std::to_string(::getpid()) + ".txt";
    std::thread([picture_file] {
        for (;;) {
            round_of_work(picture_file);
            g_rounds.fetch_add(1);
        }
    }).detach();
    while (g_rounds.load() == 0) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(wait_us));
    std::remove(picture_file.c_str());
    return 0;
}
