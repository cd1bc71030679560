// Choi matrices and superoperators of every representation.
#include "ChannelConversion.h"

#include <stdexcept>
#include <utility>

#include <Eigen/Core>

#include "ChannelAccess.h"
#include "ChannelErrors.h"
#include "ChoiAlgebra.h"
#include "HermitianRows.h"
#include "QuantumInformation/Reshuffle.h"

namespace Kelvara3 {
namespace QuantumInformation {

namespace {

using cd = std::complex<double>;
using Operators = std::vector<Matrix<cd>>;

// Column k is vec(ops[k]), columns stacked as Eigen stores them.
Eigen::MatrixXcd stacked_columns(const Operators& ops, std::size_t d_out, std::size_t d_in) {
    // Entry (r, c) of an operator lands at row c * d_out + r, so the input index is the outer one;
    // choi_to_superop names its factors in the same order.
    const auto length = static_cast<Eigen::Index>(d_out * d_in);
    Eigen::MatrixXcd columns = allocate_dense(d_out * d_in, ops.size(), false);
    for (std::size_t k = 0; k < ops.size(); ++k) {
        const auto view = ops[k].dense_view();
        // The shape is compared, not just the number of entries: a 3 x 2 operator has as many
        // entries as a 2 x 3 one but would be stacked wrongly, and a smaller one would be read
        // past its end.
        if (view->rows() != static_cast<Eigen::Index>(d_out) || view->cols() != static_cast<Eigen::Index>(d_in)) {
            throw_kraus_push_back();
        }
        columns.col(static_cast<Eigen::Index>(k)) = Eigen::Map<const Eigen::VectorXcd>(view->data(), length);
    }
    return columns;
}

struct RepresentationNames {
    const char* cls;     // class name, as the error texts write it
    const char* member;  // the from_* member that converts from it
};

const RepresentationNames& names_of(int tag) {
    // Indexed by the representation tag, so the rows must stand in the order of the tag constants.
    // A new representation needs a row here and a higher upper bound in the check below.
    static const RepresentationNames names[] = {
        {"Kraus", "from_kraus"}, {"Choi", "from_choi"}, {"SuperOp", "from_superop"},
        {"Chi", "from_chi"},     {"PTM", "from_ptm"},
    };
    if (tag < 0 || tag > QuantumChannel::kPTMTag) throw std::logic_error("names_of: not a representation tag");
    return names[tag];
}

}  // namespace

// A right list counts only when it is as long as a non-empty left one. Otherwise the sums below
// ignore it and use the left list on both sides.
bool paired(const Operators& left, const Operators& right) { return !left.empty() && right.size() == left.size(); }

// Counts how often d_in can be halved before it reaches 1: 4 gives 2 and 1 gives 0. Zero has no
// such count and is refused first.
std::size_t pauli_qubit_count(std::size_t d_in, const std::string& function) {
    if (d_in == 0) throw_not_n_qubit_channel(function);
    std::size_t n = 0;
    while ((d_in >> (n + 1)) != 0) ++n;
    return n;
}

Matrix<cd> kraus_choi_sum(const Operators& left, const Operators& right, std::size_t d_out, std::size_t d_in) {
    const Operators& partners = paired(left, right) ? right : left;
    return Matrix<cd>::from_dense(
        choi_from_columns(stacked_columns(left, d_out, d_in), stacked_columns(partners, d_out, d_in)), UNSET);
}

Matrix<cd> kraus_superop_sum(const Operators& left, const Operators& right, std::size_t d_out, std::size_t d_in) {
    const bool one_list = !paired(left, right);
    const Operators& partners = one_list ? left : right;
    Eigen::MatrixXcd s =
        superop_from_columns(stacked_columns(left, d_out, d_in), stacked_columns(partners, d_out, d_in), d_out, d_in);
    // One list maps Hermitian matrices to Hermitian ones; exactly so, the
    // superoperator evolves Hermitian states through half its rows.
    if (one_list) make_hermitian_preserving(s, static_cast<Eigen::Index>(d_out), static_cast<Eigen::Index>(d_in));
    return Matrix<cd>::from_dense(std::move(s), UNSET);
}

// Only rearranges entries: the superoperator is d_out^2 by d_in^2 and the Choi matrix is square
// with side d_out * d_in. With d_out = 4 and d_in = 2 that is 16 x 4 against 8 x 8, 64 entries
// either way.
Matrix<cd> superop_to_choi(const Matrix<cd>& s, std::size_t d_out, std::size_t d_in) {
    return Reshuffle(d_out * d_out, d_in * d_in, d_out, d_out, d_in, d_in)(s);
}

Matrix<cd> choi_to_superop(const Matrix<cd>& c, std::size_t d_out, std::size_t d_in) {
    return Reshuffle(d_out * d_in, d_out * d_in, d_in, d_out, d_in, d_out)(c);
}

Matrix<cd> choi_of(const QuantumChannel& channel) {
    const std::size_t d_out = channel.get_output_dim();
    const std::size_t d_in = channel.get_input_dim();
    // A channel is itself a matrix, and for every representation but Kraus this base part holds
    // the data; the Kraus case reads the operator lists instead.
    const Matrix<cd>& m = channel;
    switch (channel.representation()) {
        case QuantumChannel::kKrausTag:
            return kraus_choi_sum(ChannelAccess::left(channel), ChannelAccess::right(channel), d_out, d_in);
        case QuantumChannel::kChoiTag:
            return m;
        case QuantumChannel::kSuperOpTag:
            return superop_to_choi(m, d_out, d_in);
        case QuantumChannel::kChiTag:
            return from_pauli(pauli_qubit_count(d_in, "from_pauli()"), m);
        case QuantumChannel::kPTMTag:
            // The PTM is the superoperator in the Pauli basis, so leaving that basis gives a
            // superoperator, which still has to be reshuffled into a Choi matrix.
            return superop_to_choi(from_pauli(pauli_qubit_count(d_in, "from_pauli()"), m), d_out, d_in);
        default:
            throw std::logic_error("choi_of: the caller checks the representation tag");
    }
}

Matrix<cd> superop_of(const QuantumChannel& channel) {
    const std::size_t d_out = channel.get_output_dim();
    const std::size_t d_in = channel.get_input_dim();
    const Matrix<cd>& m = channel;
    switch (channel.representation()) {
        case QuantumChannel::kKrausTag:
            return kraus_superop_sum(ChannelAccess::left(channel), ChannelAccess::right(channel), d_out, d_in);
        case QuantumChannel::kChiTag:
            // Chi is the Choi matrix in the Pauli basis, so it goes through choi_of. That function
            // never calls back into this one, so the two cannot recurse without end.
            return choi_to_superop(choi_of(channel), d_out, d_in);
        case QuantumChannel::kChoiTag:
            return choi_to_superop(m, d_out, d_in);
        case QuantumChannel::kSuperOpTag:
            return m;
        case QuantumChannel::kPTMTag:
            return from_pauli(pauli_qubit_count(d_in, "from_pauli()"), m);
        default:
            throw std::logic_error("superop_of: the caller checks the representation tag");
    }
}

// Choi and superoperator are the two hubs: Chi is derived from the first and PTM from the second.
// Kraus is not a single matrix, so its tag ends in the logic_error.
Matrix<cd> representation_matrix_of(const QuantumChannel& channel, int tag) {
    const std::size_t d_in = channel.get_input_dim();
    switch (tag) {
        case QuantumChannel::kChoiTag:
            return choi_of(channel);
        case QuantumChannel::kSuperOpTag:
            return superop_of(channel);
        case QuantumChannel::kChiTag:
            // A channel already in the wanted form is returned as stored, which spares the way out
            // of the Pauli basis and back with its rounding.
            if (channel.representation() == tag) return channel;
            return to_pauli(pauli_qubit_count(d_in, "to_pauli()"), choi_of(channel));
        case QuantumChannel::kPTMTag:
            if (channel.representation() == tag) return channel;
            return to_pauli(pauli_qubit_count(d_in, "to_pauli()"), superop_of(channel));
        default:
            throw std::logic_error("representation_matrix_of: not a matrix representation");
    }
}

void check_source(const QuantumChannel& target, const QuantumChannel& source, int source_tag) {
    if (source.representation() == source_tag) return;
    const RepresentationNames& wanted = names_of(source_tag);
    // The error names the target's class first, then the member and the class that the requested
    // source tag stands for, not the class that was actually passed.
    throw_wrong_source(names_of(target.representation()).cls, wanted.member, wanted.cls);
}

void convert_into(QuantumChannel& target, const QuantumChannel& source, int source_tag) {
    check_source(target, source, source_tag);
    // Finished before target is touched, so a conversion that throws leaves target as it was. The
    // target's own tag decides the form of the result.
    Matrix<cd> converted = representation_matrix_of(source, target.representation());
    // Assigns only the matrix part; the dimensions live outside it and are therefore set
    // separately below.
    static_cast<Matrix<cd>&>(target) = std::move(converted);
    ChannelAccess::set_dims(target, source.get_output_dim(), source.get_input_dim());
}

void construct_from(QuantumChannel& target, const QuantumChannel& source) {
    const int tag = source.representation();
    if (tag < QuantumChannel::kKrausTag || tag > QuantumChannel::kPTMTag) {
        throw_unsupported_representation(names_of(target.representation()).cls);
    }
    if (tag == target.representation()) {
        static_cast<Matrix<cd>&>(target) = static_cast<const Matrix<cd>&>(source);
        return;
    }
    // The tag is the source's own, so the source check inside convert_into passes here.
    convert_into(target, source, tag);
}

}  // namespace QuantumInformation
}  // namespace Kelvara3
