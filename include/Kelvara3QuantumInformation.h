// Umbrella header: the whole public interface of the Kelvara3
// quantum-information library (link Kelvara3::quantum_information).
#pragma once

#include "Kelvara3.h"
#include "QuantumInformation/MatrixInterface.h"
#include "QuantumInformation/Reshape.h"
#include "QuantumInformation/Reshuffle.h"
#include "QuantumInformation/State.h"
#include "QuantumInformation/StateVector.h"
#include "QuantumInformation/DensityMatrix.h"
#include "QuantumInformation/Unitary.h"
#include "QuantumInformation/QuantumChannel.h"
#include "QuantumInformation/Kraus.h"
#include "QuantumInformation/Choi.h"
#include "QuantumInformation/SuperOp.h"
#include "QuantumInformation/Chi.h"
#include "QuantumInformation/PTM.h"
#include "QuantumInformation/Analysis.h"
