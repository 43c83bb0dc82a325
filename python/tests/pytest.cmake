# The Python package's tests: pytest over python/tests, one CTest test a file so that they run
# side by side, against this build's libalzw.so and program. Included from tests/CMakeLists.txt.
#
# A sanitized libalzw.so cannot be loaded into python3 (the sanitizer's runtime must be the
# process's first library), so the sanitizer builds leave these tests out.
if(ALZW_SANITIZE OR ALZW_TSAN)
  message(STATUS "Python package tests: left out of a sanitized build")
  return()
endif()

# The first python3 that has pytest: the one on PATH, else the system's (a PATH may put a
# python3 of its own first, without the system's packages).
set(ALZW_PYTHON "" CACHE FILEPATH "python3 for the Python package's tests (empty: find one with pytest)")
set(alzw_python "${ALZW_PYTHON}")
if(NOT alzw_python)
  find_program(alzw_path_python NAMES python3 NO_CACHE)
  foreach(candidate IN ITEMS ${alzw_path_python} /usr/bin/python3)
    if(EXISTS "${candidate}")
      execute_process(COMMAND "${candidate}" -c "import pytest" RESULT_VARIABLE no_pytest
        OUTPUT_QUIET ERROR_QUIET)
      if(no_pytest EQUAL 0)
        set(alzw_python "${candidate}")
        break()
      endif()
    endif()
  endforeach()
endif()

set(python_dir "${PROJECT_SOURCE_DIR}/python")
if(NOT alzw_python)
  add_test(NAME python_package COMMAND sh -c
    "echo 'skipped: no python3 with pytest (Debian: python3-pytest)'; exit 77")
  set_tests_properties(python_package PROPERTIES SKIP_RETURN_CODE 77)
  return()
endif()

# Every test_*.py here, found rather than listed; CONFIGURE_DEPENDS picks up a new one.
file(GLOB python_test_files CONFIGURE_DEPENDS "${python_dir}/tests/test_*.py")
foreach(test_file IN LISTS python_test_files)
  get_filename_component(name "${test_file}" NAME_WE)
  string(REGEX REPLACE "^test_" "" name "${name}")
  add_test(NAME python_${name}
    COMMAND "${alzw_python}" -m pytest -q -rs -p no:cacheprovider
      "${python_dir}/tests/test_${name}.py")
  set_tests_properties(python_${name} PROPERTIES
    SKIP_RETURN_CODE 77
    ENVIRONMENT "ALZW_LIBRARY=$<TARGET_FILE:alzw_shared>;ALZW_PROGRAM=$<TARGET_FILE:alzw>;ALZW_CORPUS_DIR=${ALZW_CORPUS_DIR};PYTHONPATH=${python_dir};PYTHONDONTWRITEBYTECODE=1;ALZW_ALL_SKIPPED_STATUS=77")
endforeach()
# Four worker processes of a LocalCluster.
set_tests_properties(python_dask PROPERTIES PROCESSORS 4)
