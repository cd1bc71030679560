// Umbrella header: the whole public interface of the Kelvara3 core.
#pragma once

#include "Compiler/Token.h"
#include "Core/Noise/NoiseUtils.h"
#include "Core/QuantumCircuit/QuantumGate/GateType.h"
#include "Core/QuantumCircuit/QuantumGate/QGate.h"
#include "Core/QuantumMachine/QResult.h"
#include "Core/Utilities/ErrorReport.h"
#include "Visualization/KelvaraOptions.h"
