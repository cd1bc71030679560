# The GPU backend's toolkit. KELVARA3_CUDA builds the real CUDA runtime layer
# with nvcc (compute capability 8.6, static cudart, runtime API only); it is on
# by default where the toolkit's nvcc is found. Independently of it, the host
# emulation of devices is built whenever the toolkit's Thrust (CCCL) headers
# are there. Without either, the backend still builds and reports at run time
# what is missing.
find_package(CUDAToolkit QUIET)
set(_kelvara3_nvcc OFF)
if(CUDAToolkit_FOUND AND CUDAToolkit_NVCC_EXECUTABLE AND EXISTS "${CUDAToolkit_NVCC_EXECUTABLE}")
  set(_kelvara3_nvcc ON)
endif()
option(KELVARA3_CUDA "Build the GPU backend's CUDA code with nvcc" ${_kelvara3_nvcc})

if(KELVARA3_CUDA)
  if(NOT _kelvara3_nvcc)
    message(FATAL_ERROR "KELVARA3_CUDA is on, but no CUDA toolkit with nvcc was found")
  endif()
  if(NOT CMAKE_CUDA_COMPILER)
    set(CMAKE_CUDA_COMPILER "${CUDAToolkit_NVCC_EXECUTABLE}")
  endif()
  if(NOT CMAKE_CUDA_ARCHITECTURES)
    set(CMAKE_CUDA_ARCHITECTURES 86)
  endif()
  set(CMAKE_CUDA_RUNTIME_LIBRARY Static)
  enable_language(CUDA)
  set(CMAKE_CUDA_STANDARD 17)
  set(CMAKE_CUDA_STANDARD_REQUIRED ON)
endif()

if(CUDAToolkit_FOUND)
  find_path(KELVARA3_CCCL_INCLUDE_DIR thrust/version.h
    PATHS ${CUDAToolkit_INCLUDE_DIRS} PATH_SUFFIXES cccl NO_DEFAULT_PATH)
endif()
if(KELVARA3_CCCL_INCLUDE_DIR)
  set(KELVARA3_GPU_EMULATION ON)
else()
  set(KELVARA3_GPU_EMULATION OFF)
endif()
message(STATUS "Kelvara3 GPU backend: CUDA ${KELVARA3_CUDA}, host emulation ${KELVARA3_GPU_EMULATION}")
