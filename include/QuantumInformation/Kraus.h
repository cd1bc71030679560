// A channel given by Kraus operators: a left list L_k and optionally a right
// list R_k of the same length, all of d_out rows and d_in columns. With one
// list it maps rho to sum_k L_k rho L_k-dagger; with two, to
// sum_k R_k rho L_k-dagger. The only representation built directly from data
// and changed after construction.
#pragma once

#include <string>
#include <vector>

#include <Eigen/Core>

#include "QuantumInformation/QuantumChannel.h"

namespace Kelvara3 {
namespace QuantumInformation {

class Kraus : public QuantumChannel {
public:
    // Which list push_back and emplace_back add to; any value other than LEFT
    // selects the right list.
    enum POS : int { LEFT = 0, RIGHT = 1 };

    // Both lists empty, both dimensions 0.
    Kraus();
    // One left operator; the dimensions are its rows (d_out) and columns (d_in).
    explicit Kraus(const Operator& op);
    explicit Kraus(const Eigen::MatrixXcd& op);
    // The left list; every operator must have the size of the first, else the
    // push-back error.
    explicit Kraus(const std::vector<Operator>& left);
    explicit Kraus(const std::vector<Eigen::MatrixXcd>& left);
    // Both lists: every operator must have the size of the first one given,
    // and two non-empty lists must have the same length, else the push-back
    // error.
    Kraus(const std::vector<Operator>& left, const std::vector<Operator>& right);
    Kraus(const std::vector<Eigen::MatrixXcd>& left, const std::vector<Eigen::MatrixXcd>& right);
    // The Kraus form of a channel of any representation (the operator lists of
    // a Kraus channel, the decomposition of the Choi matrix of the others).
    explicit Kraus(const QuantumChannel& other);

    Kraus(const Kraus&) = default;
    Kraus(Kraus&&) noexcept = default;
    Kraus& operator=(const Kraus&) = default;
    Kraus& operator=(Kraus&&) noexcept = default;
    ~Kraus() = default;

    const std::vector<Operator>& left() const { return m_left_operators; }
    const std::vector<Operator>& right() const { return m_right_operators; }

    // Appends a copy of op to the selected list and returns true. While both
    // lists are empty op sets the dimensions; otherwise an op of other rows or
    // columns throws the push-back error and nothing changes.
    bool push_back(const Operator& op, POS pos);
    bool emplace_back(const Operator& op, POS pos);
    // Appends other's left list to the left list and its right list to the
    // right list. Refused with the push-back error, before anything changes,
    // when the dimensions differ or the two lists would end up non-empty and
    // of different lengths. Appending a channel to itself doubles both lists.
    bool append(const Kraus& other);
    // Both lists emptied, both dimensions 0.
    void clear();
    // "[Kraus:" then "[Kraus_left:" with the left operators, "[Kraus_right:"
    // with the right ones, each block closed by "]"; with `flag` the operators
    // stand on their own lines.
    std::string to_string(bool flag) const;

    bool is_equal_with(const Kraus& other) const { return QuantumChannel::is_equal_with(other); }

    // Append the Kraus form of a channel of the named representation (its
    // dimensions become this channel's; the push-back rules apply).
    void from_choi(const QuantumChannel& other);
    void from_superop(const QuantumChannel& other);
    void from_chi(const QuantumChannel& other);
    void from_ptm(const QuantumChannel& other);

    // sum_k L_k rho L_k-dagger, or sum_k R_k rho L_k-dagger when the right
    // list is as long as the left one.
    DensityMatrix evolve(const State& state) const override;

private:
    // Checks every rule for adding these lists, then appends them.
    void append_lists(const std::vector<Operator>& left, const std::vector<Operator>& right);
    // The operators of the decomposition of a Choi matrix.
    void append_decomposition(const Operator& choi, std::size_t d_out, std::size_t d_in);
};

}  // namespace QuantumInformation
}  // namespace Kelvara3
