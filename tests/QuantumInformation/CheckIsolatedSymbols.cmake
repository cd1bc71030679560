# cmake -DNM=<nm> -DARCHIVE=<library> -DMEMBERS=<count> -P CheckIsolatedSymbols.cmake
# MEMBERS is how many of the copies the library was built with: 2 (AVX2 and
# AVX-512), or 1 where its vector levels stop at AVX2.
# Every external symbol that the members HermitianEigenAvx*.o define must be
# one of their entry points (hermitian_eigen, read_cache_sizes in
# Kelvara3::QuantumInformation::avx2:: or ::avx512::) or
# lie in their renamed Eigen namespace (Kelvara3EigenAvx2, Kelvara3EigenAvx512).
# The one exception is the personality routine's reference, which every C++
# object defines alike.
execute_process(COMMAND ${NM} -C -g --defined-only ${ARCHIVE}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${ARCHIVE}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(member "")
set(checked 0)
set(leaks "")
foreach(line IN LISTS lines)
  if(line MATCHES "^(.+\\.o):$")
    set(member "${CMAKE_MATCH_1}")
    if(member MATCHES "HermitianEigenAvx")
      math(EXPR checked "${checked} + 1")
    endif()
  elseif(member MATCHES "HermitianEigenAvx" AND line MATCHES "^[0-9a-f]* [A-Za-z] (.*)$")
    set(symbol "${CMAKE_MATCH_1}")
    if(NOT symbol MATCHES "Kelvara3EigenAvx(2|512)::"
       AND NOT symbol MATCHES "^Kelvara3::QuantumInformation::avx(2|512)::(hermitian_eigen|read_cache_sizes)\\("
       AND NOT symbol STREQUAL "DW.ref.__gxx_personality_v0")
      string(APPEND leaks "\n  ${member}: ${symbol}")
    endif()
  endif()
endforeach()
if(NOT checked EQUAL MEMBERS)
  message(FATAL_ERROR "expected ${MEMBERS} members HermitianEigenAvx*.o in ${ARCHIVE}, found ${checked}")
endif()
if(leaks)
  message(FATAL_ERROR "symbols outside the renamed namespaces:${leaks}")
endif()
