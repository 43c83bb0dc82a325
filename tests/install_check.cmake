# Installs the build tree into a fresh prefix and checks what lands there: the program and its
# manual page where a user's PATH and MANPATH look for them, and the library, which an outside
# project (a copy of examples/ in a temporary folder) builds against through find_package and
# through pkg-config, then runs.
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

# --- the library -------------------------------------------------------------------------------
foreach(file include/alzw/alzw.h lib/libalzw.a lib/cmake/alzw/alzwConfig.cmake
    lib/cmake/alzw/alzwConfigVersion.cmake lib/cmake/alzw/alzwTargets.cmake
    lib/pkgconfig/alzw.pc)
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} is not installed under ${PREFIX}")
  endif()
endforeach()

# The examples are built with the compiler of the build tree (a sanitized library needs its
# runtime from the same compiler) and run on the corpus when it is there.
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" line REGEX "^CMAKE_CXX_COMPILER:")
string(REGEX REPLACE "^[^=]*=" "" cxx "${line}")
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" line REGEX "^ALZW_CORPUS_DIR:")
string(REGEX REPLACE "^[^=]*=" "" corpus "${line}")

function(run_checked what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(expect_equal what)
  if(NOT output MATCHES ": equal\n$")
    message(FATAL_ERROR "${what} did not restore its input:\n${output}")
  endif()
endfunction()

# Outside the source tree, so that the example can reach alzw only through the prefix. Left in
# place when a step fails, for a look.
if(DEFINED ENV{TMPDIR})
  set(tmp "$ENV{TMPDIR}")
else()
  set(tmp /tmp)
endif()
string(RANDOM LENGTH 10 tag)
set(work "${tmp}/alzw-install-check-${tag}")
file(REMOVE_RECURSE "${work}")
file(COPY "${CMAKE_CURRENT_LIST_DIR}/../examples/" DESTINATION "${work}/src")

run_checked("configuring examples/ against the prefix" "${CMAKE_COMMAND}" -S "${work}/src"
  -B "${work}/build" -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_CXX_COMPILER=${cxx}
  -DCMAKE_BUILD_TYPE=Release)
run_checked("building examples/" "${CMAKE_COMMAND}" --build "${work}/build")
run_checked("one_shot" "${work}/build/one_shot")
expect_equal("one_shot")
run_checked("memory_round_trip" "${work}/build/memory_round_trip")
expect_equal("memory_round_trip")
if(IS_DIRECTORY "${corpus}")
  file(GLOB inputs LIST_DIRECTORIES false "${corpus}/*")
  foreach(input IN LISTS inputs)
    run_checked("memory_round_trip ${input}" "${work}/build/memory_round_trip" "${input}")
    expect_equal("memory_round_trip ${input}")
  endforeach()
endif()

# The same example compiled by hand with the flags of alzw.pc.
find_program(pkg_config pkg-config)
if(pkg_config)
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
  run_checked("pkg-config --cflags --libs alzw" "${pkg_config}" --cflags --libs alzw)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  run_checked("compiling with the pkg-config flags" "${cxx}" -std=c++20
    "${work}/src/memory_round_trip.cpp" ${flags} -o "${work}/pc_round_trip")
  run_checked("the pkg-config build" "${work}/pc_round_trip")
  expect_equal("the pkg-config build")
else()
  message(STATUS "pkg-config is missing: alzw.pc is not tried")
endif()

file(REMOVE_RECURSE "${work}" "${PREFIX}")
