// Umbrella header of the variational-circuit library (Kelvara3::variational):
// parameter arrays, variational templates and circuits, batch results.
#pragma once

#include "Kelvara3.h"
#include "VariationalCircuit/ExpectationType.h"
#include "VariationalCircuit/NdArray.h"
#include "VariationalCircuit/Param.h"
#include "VariationalCircuit/ParamGenerator.h"
#include "VariationalCircuit/VariationalQuantumCircuit.h"
#include "VariationalCircuit/VariationalQuantumGate.h"
#include "VariationalCircuit/VarionResult.h"
#include "VariationalCircuit/VarionTemplate.h"
