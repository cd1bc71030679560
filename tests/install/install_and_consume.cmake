# Installs the built tree into a scratch prefix, then configures, builds and
# runs a tiny program that uses it the way an outside project would.
file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "install failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CONSUMER_DIR} -B ${WORK_DIR}/build
  -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_BUILD_TYPE=Release -DEXPECTED_VECTOR_LEVELS=${VECTOR_LEVELS}
  RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "configure of the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "build of the consumer failed")
endif()
execute_process(COMMAND ${WORK_DIR}/build/consumer RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "consumer failed")
endif()

execute_process(COMMAND ${WORK_DIR}/build/consumer_quantum_information RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "quantum-information consumer failed")
endif()

execute_process(COMMAND ${WORK_DIR}/build/consumer_gpu RESULT_VARIABLE rc)
if(rc)
  message(FATAL_ERROR "GPU consumer failed")
endif()

# The Python package, when built, imports from its place under the prefix.
if(PYTHON_EXECUTABLE)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PYTHON_SITE_DIR}
    ${PYTHON_EXECUTABLE} -c "import kelvara; assert kelvara.__file__.startswith('${prefix}/'); print(kelvara.core.CNOT(0, 1)); from kelvara import ketlab; print(ketlab.Unitary(kelvara.core.QCircuit() << kelvara.core.X(0)))"
    RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the installed Python package does not import")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E env PYTHONPATH=${prefix}/${PYTHON_SITE_DIR}
    ${PYTHON_EXECUTABLE} -c "from kelvara import varion; assert varion.__file__.startswith('${prefix}/'); print(varion.Varion())"
    RESULT_VARIABLE rc)
  if(rc)
    message(FATAL_ERROR "the installed kelvara.varion does not import")
  endif()
endif()
