# The Python package kelvara: the interpreter and pybind11 it is built with,
# where it lands in the build tree and in an install, and the one function that
# adds an extension module to it. Every module of the package goes through
# kelvara3_add_python_module, so all of them are built from the same core
# library with the same pybind11 and share one binding registry: types that
# kelvara.core registers are accepted and returned by the other modules.

# Debian's interpreter is the one that carries python3-numpy and python3-pytest;
# a python3 that comes first on PATH (pyenv, for one) usually has neither.
if(NOT DEFINED Python_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python_EXECUTABLE /usr/bin/python3 CACHE FILEPATH "Interpreter the Python package is built for")
endif()
find_package(Python 3 REQUIRED COMPONENTS Interpreter Development.Module)

# pybind11 at exactly the version that pyproject.toml pins for `pip install .`
# (from 2.12 on its Eigen and array casters work with numpy 2 as with 1.x).
# It comes from PyPI: first from the tool environment that scripts/setup fills
# (.tools/venv), whose fixed path lets a wheel's kept build tree rebuild
# nothing; else from the interpreter's, which in a wheel's build is the one pip
# makes for it. Debian's pybind11-dev, older, is never taken, so no module can
# mix two versions.
file(STRINGS ${PROJECT_SOURCE_DIR}/pyproject.toml _kelvara3_pin REGEX "\"pybind11==[0-9.]+\"")
if(NOT _kelvara3_pin MATCHES "pybind11==([0-9.]+)")
  message(FATAL_ERROR "pyproject.toml pins no pybind11 version")
endif()
set(KELVARA3_PYBIND11_VERSION ${CMAKE_MATCH_1})
set(_kelvara3_pybind11_dirs "")
foreach(_kelvara3_py ${PROJECT_SOURCE_DIR}/.tools/venv/bin/python ${Python_EXECUTABLE})
  if(EXISTS ${_kelvara3_py})
    execute_process(COMMAND ${_kelvara3_py} -m pybind11 --cmakedir
      OUTPUT_VARIABLE _kelvara3_dir OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE _kelvara3_rc ERROR_QUIET)
    if(_kelvara3_rc EQUAL 0 AND _kelvara3_dir)
      list(APPEND _kelvara3_pybind11_dirs ${_kelvara3_dir})
    endif()
  endif()
endforeach()
find_package(pybind11 ${KELVARA3_PYBIND11_VERSION} EXACT CONFIG QUIET
  NO_DEFAULT_PATH PATHS ${_kelvara3_pybind11_dirs})
if(NOT pybind11_FOUND)
  find_package(pybind11 ${KELVARA3_PYBIND11_VERSION} EXACT CONFIG QUIET
    NO_CMAKE_SYSTEM_PATH NO_SYSTEM_ENVIRONMENT_PATH)
endif()
if(NOT pybind11_FOUND)
  message(FATAL_ERROR "pybind11 ${KELVARA3_PYBIND11_VERSION} was not found: run scripts/setup "
                      "(it installs it into .tools/venv), install pybind11==${KELVARA3_PYBIND11_VERSION} "
                      "for ${Python_EXECUTABLE}, or set pybind11_DIR")
endif()
message(STATUS "Kelvara3 Python package: pybind11 ${pybind11_VERSION} from ${pybind11_DIR}")

# Importable as is: put <build>/python on sys.path (the tests do).
set(KELVARA3_PYTHON_BUILD_DIR ${PROJECT_BINARY_DIR}/python)
set(KELVARA3_PYTHON_PACKAGE_DIR ${KELVARA3_PYTHON_BUILD_DIR}/kelvara)

# Install destination, relative to the install prefix: the site directory that
# the interpreter itself searches under CMAKE_INSTALL_PREFIX (Debian:
# lib/python3.11/dist-packages for /usr/local), else the standard
# lib/pythonX.Y/site-packages layout.
set(KELVARA3_PYTHON_INSTALL_DIR "" CACHE STRING
    "Where the kelvara package is installed, relative to the prefix (empty: the interpreter's site directory under CMAKE_INSTALL_PREFIX)")
if(KELVARA3_PYTHON_INSTALL_DIR)
  set(KELVARA3_PYTHON_SITE_DIR ${KELVARA3_PYTHON_INSTALL_DIR})
elseif(SKBUILD)
  # A wheel's build (scikit-build-core): the prefix is the wheel's own
  # site directory.
  set(KELVARA3_PYTHON_SITE_DIR .)
else()
  execute_process(
    COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/python_site_dir.py ${CMAKE_INSTALL_PREFIX}
    OUTPUT_VARIABLE KELVARA3_PYTHON_SITE_DIR
    OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE _kelvara3_site_rc)
  if(_kelvara3_site_rc OR NOT KELVARA3_PYTHON_SITE_DIR)
    message(FATAL_ERROR "Could not ask ${Python_EXECUTABLE} for its site directory; "
                        "set KELVARA3_PYTHON_INSTALL_DIR")
  endif()
endif()

# The package's modules, and nothing else: the target that a wheel's build and
# scripts/run-example build.
add_custom_target(kelvara3_python)

# A tree that only runs the tests may build the modules' own code with less
# optimisation than the library's (a sanitizer tree: -O0 compiles the binding
# templates in a third of -O1's time); empty keeps the build type's.
set(KELVARA3_BINDINGS_OPTIMIZATION "" CACHE STRING
    "Optimisation flag of the Python modules' own code; empty: the build type's")

# kelvara3_add_python_module(<name> SOURCES <files>... [LIBRARIES <targets>...]
#                            [OUTPUT_DIRECTORY <dir>] [NO_INSTALL])
# Builds the extension module kelvara.<name> (entry PyInit_<name>) into the
# package folder of the build tree and installs it beside __init__.py. It links
# the core library, the shared numpy conversions (NumpyConversions.h) and the
# given libraries. OUTPUT_DIRECTORY and NO_INSTALL serve test-only modules.
function(kelvara3_add_python_module name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "NO_INSTALL" "OUTPUT_DIRECTORY" "SOURCES;LIBRARIES")
  if(NOT arg_OUTPUT_DIRECTORY)
    set(arg_OUTPUT_DIRECTORY ${KELVARA3_PYTHON_PACKAGE_DIR})
  endif()
  set(target kelvara3_python_${name})
  # NO_EXTRAS: no link-time optimisation and no stripping; the modules stay
  # quick to build on a shared machine.
  pybind11_add_module(${target} MODULE NO_EXTRAS ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE Kelvara3::core kelvara3_options
                        kelvara3_bindings_common ${arg_LIBRARIES})
  # Each module carries its own copy of the static core; keep those symbols
  # private to the module so no two modules can ever resolve into each other.
  target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
  if(KELVARA3_BINDINGS_OPTIMIZATION)
    target_compile_options(${target} PRIVATE ${KELVARA3_BINDINGS_OPTIMIZATION})
  endif()
  # The generator expression keeps multi-configuration generators from
  # appending a per-configuration folder: the package must stay importable.
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME ${name}
    LIBRARY_OUTPUT_DIRECTORY "$<1:${arg_OUTPUT_DIRECTORY}>")
  if(NOT arg_NO_INSTALL)
    install(TARGETS ${target} LIBRARY DESTINATION ${KELVARA3_PYTHON_SITE_DIR}/kelvara
            COMPONENT python)
    add_dependencies(kelvara3_python ${target})
  endif()
endfunction()
