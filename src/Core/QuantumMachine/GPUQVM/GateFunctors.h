// The host side of the gate functors: one class per gate family, which turns a
// gate's qubit list and matrix into the launch parameters of the device
// functor and copies the qubits and the matrix into the device's buffers. The
// hierarchy is virtual for setup only; kernels receive the plain GateOp it
// builds, never an object with a virtual table.
//
// Qubit lists arrive as the controls first, then the target or targets.
#pragma once

#include <complex>
#include <cstddef>
#include <vector>

#include "GateKernels.h"

namespace QCuda {
struct device_state;
}

using gpu_matrix = std::vector<std::complex<double>>;
using gpu_qubits = std::vector<std::size_t>;

class BaseGateFun {
public:
    explicit BaseGateFun(QCuda::GateKernel kernel) { m_params.kernel = kernel; }
    virtual ~BaseGateFun() = default;

    // List form: the last `target_count` qubits are the targets.
    virtual void set_qubits(const gpu_qubits& qubits, std::size_t target_count, QCuda::device_state& device) = 0;
    // Controlled form (the controlled general gate only): `qubits` holds the
    // controls followed by the targets.
    virtual void set_qubits(const gpu_qubits& targets, const gpu_qubits& qubits, QCuda::device_state& device);
    // The matrix as the kernel must read it for the daggered gate, changed in
    // place; run once per gate, after set_qubits.
    virtual void dagger_matrix(gpu_matrix& matrix) const = 0;
    // Stores the dagger flag and copies what the kernel reads into the
    // device's matrix buffer.
    virtual void set_matrix(const gpu_matrix& matrix, bool dagger, QCuda::device_state& device);

    QCuda::GateKernel kernel() const { return m_params.kernel; }
    // The launch parameters on `device`: its amplitudes and buffers.
    QCuda::GateOp op(const QCuda::device_state& device) const;

protected:
    BaseGateFun(const BaseGateFun&) = default;
    BaseGateFun& operator=(const BaseGateFun&) = default;

    // Copies the whole matrix; it must have `entries` entries at least.
    void copy_matrix(const gpu_matrix& matrix, std::size_t entries, QCuda::device_state& device);

    QCuda::GateParams m_params;
};

// ---- one target ----------------------------------------------------------

class SingleGateFun : public BaseGateFun {
public:
    explicit SingleGateFun(QCuda::GateKernel kernel = QCuda::GateKernel::Single) : BaseGateFun(kernel) {}
    void set_qubits(const gpu_qubits& qubits, std::size_t target_count, QCuda::device_state& device) override;
    using BaseGateFun::set_qubits;
    void dagger_matrix(gpu_matrix& matrix) const override;
    void set_matrix(const gpu_matrix& matrix, bool dagger, QCuda::device_state& device) override;
};

// Fixed gates: nothing to copy but the qubits; S reads the dagger flag.
class FixedSingleGateFun : public SingleGateFun {
public:
    using SingleGateFun::SingleGateFun;
    void dagger_matrix(gpu_matrix& /*matrix*/) const override {}
    void set_matrix(const gpu_matrix& /*matrix*/, bool dagger, QCuda::device_state& /*device*/) override {
        m_params.dagger = dagger;
    }
};

class XFun final : public FixedSingleGateFun {
public:
    XFun() : FixedSingleGateFun(QCuda::GateKernel::X) {}
};
class YFun final : public FixedSingleGateFun {
public:
    YFun() : FixedSingleGateFun(QCuda::GateKernel::Y) {}
};
class ZFun final : public FixedSingleGateFun {
public:
    ZFun() : FixedSingleGateFun(QCuda::GateKernel::Z) {}
};
class SFun final : public FixedSingleGateFun {
public:
    SFun() : FixedSingleGateFun(QCuda::GateKernel::S) {}
};
class HFun final : public FixedSingleGateFun {
public:
    HFun() : FixedSingleGateFun(QCuda::GateKernel::H) {}
};

// diag(1, m3): the dagger conjugates m3.
class U1Fun : public SingleGateFun {
public:
    U1Fun() : SingleGateFun(QCuda::GateKernel::Phase) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};
class PFun final : public U1Fun {};

// diag(m0, m3): the dagger conjugates both.
class RZFun final : public SingleGateFun {
public:
    RZFun() : SingleGateFun(QCuda::GateKernel::RZ) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};

// The probability of outcome 0 of a measured qubit, or the squared norm of an
// operator on one or two qubits times the state (a Kraus operator's
// probability, the operator in the matrix buffer, its qubits ascending).
class MeasureFun final : public SingleGateFun {
public:
    // The last `target_count` qubits (1 or 2) are the ones summed over; copies nothing.
    void set_qubits(const gpu_qubits& qubits, std::size_t target_count, QCuda::device_state& device) override;
    using SingleGateFun::set_qubits;
    QCuda::NormOp norm_op(const QCuda::device_state& device, bool with_matrix) const;
};

// Collapse after a measurement: the kept outcome scaled, the other zeroed.
class NormlizeFun final : public SingleGateFun {
public:
    NormlizeFun() : SingleGateFun(QCuda::GateKernel::Collapse) {}
    NormlizeFun(double coefficient, bool outcome) : NormlizeFun() { set_measure_out(coefficient, outcome); }
    void set_measure_out(double coefficient, bool outcome) {
        m_params.coefficient = coefficient;
        m_params.outcome = outcome;
    }
};

// ---- two targets ---------------------------------------------------------

class DoubleGateFun : public BaseGateFun {
public:
    explicit DoubleGateFun(QCuda::GateKernel kernel = QCuda::GateKernel::Double) : BaseGateFun(kernel) {}
    void set_qubits(const gpu_qubits& qubits, std::size_t target_count, QCuda::device_state& device) override;
    using BaseGateFun::set_qubits;
    void dagger_matrix(gpu_matrix& matrix) const override;
    void set_matrix(const gpu_matrix& matrix, bool dagger, QCuda::device_state& device) override;
};

class FixedDoubleGateFun : public DoubleGateFun {
public:
    using DoubleGateFun::DoubleGateFun;
    void dagger_matrix(gpu_matrix& /*matrix*/) const override {}
    void set_matrix(const gpu_matrix& /*matrix*/, bool dagger, QCuda::device_state& /*device*/) override {
        m_params.dagger = dagger;
    }
};

class CNOTFun final : public FixedDoubleGateFun {
public:
    CNOTFun() : FixedDoubleGateFun(QCuda::GateKernel::CNOT) {}
};
class CZFun final : public FixedDoubleGateFun {
public:
    CZFun() : FixedDoubleGateFun(QCuda::GateKernel::CZ) {}
};
class SWAPFun final : public FixedDoubleGateFun {
public:
    SWAPFun() : FixedDoubleGateFun(QCuda::GateKernel::SWAP) {}
};

// diag(1, 1, 1, m15): the dagger conjugates m15.
class CPFun : public DoubleGateFun {
public:
    CPFun() : DoubleGateFun(QCuda::GateKernel::CPhase) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};
class CRFun final : public CPFun {};

class ISWAPFun final : public DoubleGateFun {
public:
    ISWAPFun() : DoubleGateFun(QCuda::GateKernel::ISWAP) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};

class ISWAPThetaFun final : public DoubleGateFun {
public:
    ISWAPThetaFun() : DoubleGateFun(QCuda::GateKernel::ISWAPTheta) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};

class CUFun final : public DoubleGateFun {
public:
    CUFun() : DoubleGateFun(QCuda::GateKernel::CU) {}
    void dagger_matrix(gpu_matrix& matrix) const override;
};

// ---- any number of targets -----------------------------------------------

// The 2^k x 2^k matrix over the targets in ascending order, whatever order
// they are listed in, the lowest as bit 0 of the matrix index.
class ORACLEFun : public DoubleGateFun {
public:
    ORACLEFun() : DoubleGateFun(QCuda::GateKernel::Oracle) {}
    void set_qubits(const gpu_qubits& qubits, std::size_t target_count, QCuda::device_state& device) override;
    using DoubleGateFun::set_qubits;
    void dagger_matrix(gpu_matrix& matrix) const override;
    void set_matrix(const gpu_matrix& matrix, bool dagger, QCuda::device_state& device) override;

protected:
    void load_targets(gpu_qubits targets, std::uint64_t control_mask, QCuda::device_state& device);
};

class CORACLEFun final : public ORACLEFun {
public:
    using ORACLEFun::set_qubits;
    void set_qubits(const gpu_qubits& targets, const gpu_qubits& qubits, QCuda::device_state& device) override;
};
