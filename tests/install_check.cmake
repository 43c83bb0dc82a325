# Installs the build tree into a fresh prefix and checks that the program and
# its manual page land where a user's PATH and MANPATH look for them.
# Called as: cmake -DBUILD_DIR=... -DPREFIX=... -P install_check.cmake
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()

set(program "${PREFIX}/bin/alzw")
set(page "${PREFIX}/share/man/man1/alzw.1")
if(NOT EXISTS "${program}" OR IS_DIRECTORY "${program}")
  message(FATAL_ERROR "no program at ${program}")
endif()
if(NOT EXISTS "${page}")
  message(FATAL_ERROR "no manual page at ${page}")
endif()
file(READ "${page}" text)
if(NOT text MATCHES "^\\.TH ALZW 1")
  message(FATAL_ERROR "${page} is not the alzw manual page")
endif()

execute_process(COMMAND "${program}" --version RESULT_VARIABLE status OUTPUT_VARIABLE version)
if(NOT status EQUAL 0 OR NOT version MATCHES "^alzw [0-9]")
  message(FATAL_ERROR "the installed program does not run: ${status} ${version}")
endif()
file(REMOVE_RECURSE "${PREFIX}")
