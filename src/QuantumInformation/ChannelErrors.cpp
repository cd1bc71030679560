// Failure texts of the channel classes.
#include "ChannelErrors.h"

#include <stdexcept>

namespace Kelvara3 {
namespace QuantumInformation {

// Turns failed checks on channels into std::runtime_error, with the caller's names spliced into
// fixed wording. Control never comes back from these functions, so a check such as
// check_evolve_qubits simply carries on below its call when the test passes.
void throw_not_n_qubit_channel(const std::string& function) {
    // The caller's text goes in unchanged, parentheses included: Chi::evolve passes
    // "from_pauli()".
    throw std::runtime_error("\nError: \t<Code Pos> : QuantumChannel " + function +
                             "\n\t<Problem>:Not an n-qubit channel.\n");
}

void throw_unsupported_representation(const std::string& cls) {
    // The class name fills three places, return type, scope and constructor, so "Choi" reads "Choi
    // Choi::Choi".
    throw std::runtime_error("\nError: \t<Code Pos> " + cls + " " + cls + "::" + cls + "\n" +
                             "\t<Requestment>Supported QuantumChannel representation are Choi, Kraus, Chi, SuperOp, "
                             "PTM.\n" +
                             "\t<Problem> The input other is not in these.\n");
}

void throw_wrong_source(const std::string& cls, const std::string& member, const std::string& expected) {
    throw std::runtime_error("\nError: \t<Code Pos> " + cls + " " + cls + "::" + member + "\n" +
                             "\t<Requestment>The input other should be a " + expected + " channel.\n" +
                             "\t<Problem> The input other is not.\n");
}

void throw_evolve_dimension(const std::string& cls) {
    // Reached from check_evolve_qubits, for example when d_in is 4 and the state has 3 qubits,
    // since 2^3 is 8.
    throw std::runtime_error("\nError: \t<Code Pos> " + cls + " " + cls + "::evolve\n" +
                             "\t<Requestment>The count of state's qbits should be same with " + cls +
                             "'s input dim.\n" + "\t<Problem> Here, they are different..\n");
}

void throw_kraus_push_back() {
    throw std::runtime_error(
        "\nError: "
        "\t<Code Pos> Kraus Kraus::push_back\n"
        "\t<Requestment> Dim of input should be same with existing Kraus.\n"
        "\t<Problem> Dim of input is different from existing Kraus.\n");
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
