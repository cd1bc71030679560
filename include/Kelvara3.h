// Umbrella header: the whole public interface of the Kelvara3 core.
#pragma once

#include "Compiler/Token.h"
#include "Core/Noise/NoiseUtils.h"
#include "Core/Hamiltonian/BasePauli.h"
#include "Core/Hamiltonian/Hamiltonian.h"
#include "Core/Hamiltonian/KeyType.h"
#include "Core/Hamiltonian/PauliOperator.h"
#include "Core/Hamiltonian/PauliTerm.h"
#include "Core/Hamiltonian/SequenceTree.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/QResult.h"
#include "Core/Utilities/ErrorReport.h"
#include "Visualization/KelvaraOptions.h"
