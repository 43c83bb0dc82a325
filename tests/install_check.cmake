# Installs the build tree into a fresh prefix and checks what lands there: the program and its
# manual page where a user's PATH and MANPATH look for them, and the static and shared
# libraries, which an outside project (a copy of examples/ in a temporary folder, C++ and C)
# builds against through find_package and through pkg-config, then runs.
# Called as: cmake -DBUILD_DIR=... -DSOURCE_DIR=... -DPREFIX=... -P install_check.cmake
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
# Every public header, alzw.h's parts with it: an outside project includes alzw.h alone.
file(GLOB headers RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/include/alzw/*.h")
if(NOT headers)
  message(FATAL_ERROR "no public headers under ${SOURCE_DIR}/include/alzw")
endif()
foreach(file ${headers})
  if(NOT EXISTS "${PREFIX}/${file}")
    message(FATAL_ERROR "${file} is not installed under ${PREFIX}")
  endif()
endforeach()
foreach(file lib/libalzw.a lib/libalzw.so
    lib/libalzw.so.0.5 lib/cmake/alzw/alzwConfig.cmake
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
file(STRINGS "${BUILD_DIR}/CMakeCache.txt" line REGEX "^CMAKE_C_COMPILER:")
string(REGEX REPLACE "^[^=]*=" "" cc "${line}")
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
  -DCMAKE_C_COMPILER=${cc}
  -DCMAKE_BUILD_TYPE=Release)
run_checked("building examples/" "${CMAKE_COMMAND}" --build "${work}/build")
run_checked("one_shot" "${work}/build/one_shot")
expect_equal("one_shot")
run_checked("memory_round_trip" "${work}/build/memory_round_trip")
expect_equal("memory_round_trip")
# The C example against the static library and against the shared one, which the build
# tree's RPATH finds in the prefix; the latter must really be the shared one.
foreach(c_program c_round_trip c_round_trip_shared)
  run_checked("${c_program}" "${work}/build/${c_program}")
  expect_equal("${c_program}")
endforeach()
run_checked("reading the dynamic section" readelf -d "${work}/build/c_round_trip_shared")
if(NOT output MATCHES "libalzw\\.so\\.0")
  message(FATAL_ERROR "c_round_trip_shared does not load libalzw.so.0.5:\n${output}")
endif()
if(IS_DIRECTORY "${corpus}")
  file(GLOB inputs LIST_DIRECTORIES false "${corpus}/*")
  foreach(input IN LISTS inputs)
    run_checked("memory_round_trip ${input}" "${work}/build/memory_round_trip" "${input}")
    expect_equal("memory_round_trip ${input}")
  endforeach()
endif()

# The streaming frame coders' examples give, at every level, on 1 and 8 workers, in pieces of
# 1 byte and of 1 MiB, the very frame the program writes with -c -LEVEL. The input is text with
# repeats, letters in no order and machine code; 1-byte pieces and the large blocks of -7 to -9
# only on a 20 KB file, to keep the run short.
set(text "${work}/text")
file(READ "${CMAKE_CURRENT_LIST_DIR}/../README.md" readme)
string(RANDOM LENGTH 50000 RANDOM_SEED 11 letters)
file(WRITE "${text}" "${readme}${readme}${readme}${readme}${readme}${readme}${letters}")
execute_process(COMMAND head -c 150000 "${program}" OUTPUT_FILE "${work}/code"
  RESULT_VARIABLE status)
if(status EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E cat "${text}" "${work}/code"
    OUTPUT_FILE "${work}/large" RESULT_VARIABLE status)
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot make the frame examples' input (${status})")
endif()
string(SUBSTRING "${readme}" 0 12000 head)
string(SUBSTRING "${letters}" 0 8000 tail)
file(WRITE "${work}/small" "${head}${tail}")

# Runs `frame_program LEVEL WORKERS PIECE INPUT OUT` and compares OUT with the program's frame.
function(check_frame frame_program level workers piece input)
  set(what "${frame_program} -${level} ${workers} ${piece} ${input}")
  set(frame "${work}/frame")
  get_filename_component(name "${input}" NAME)
  set(expected "${work}/expected-${name}-${level}")
  if(NOT EXISTS "${expected}")
    execute_process(COMMAND "${program}" -c -${level} "${input}" OUTPUT_FILE "${expected}"
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "alzw -c -${level} ${input} failed (${status})")
    endif()
  endif()
  file(REMOVE "${frame}")
  run_checked("${what}" "${frame_program}" ${level} ${workers} ${piece} "${input}" "${frame}")
  expect_equal("${what}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -E compare_files "${frame}" "${expected}"
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} wrote a frame that is not alzw -c -${level}'s")
  endif()
endfunction()

foreach(frame_program frame_stream c_frame_stream c_frame_stream_shared)
  foreach(level RANGE 1 9)
    foreach(workers 1 8)
      check_frame("${work}/build/${frame_program}" ${level} ${workers} 1 "${work}/small")
      if(level LESS 7)
        check_frame("${work}/build/${frame_program}" ${level} ${workers} 1048576 "${work}/large")
      else()
        check_frame("${work}/build/${frame_program}" ${level} ${workers} 1048576 "${work}/small")
      endif()
    endforeach()
  endforeach()
endforeach()
run_checked("reading the dynamic section" readelf -d "${work}/build/c_frame_stream_shared")
if(NOT output MATCHES "libalzw\\.so\\.0")
  message(FATAL_ERROR "c_frame_stream_shared does not load libalzw.so.0.5:\n${output}")
endif()

# The same examples compiled by hand with the flags of alzw.pc: plain, -lalzw picks the shared
# library (run with LD_LIBRARY_PATH); with --static, the flags for the static one, which is
# then named in place of -lalzw.
find_program(pkg_config pkg-config)
if(pkg_config)
  set(ENV{PKG_CONFIG_PATH} "${PREFIX}/lib/pkgconfig")
  run_checked("pkg-config --cflags --libs alzw" "${pkg_config}" --cflags --libs alzw)
  string(STRIP "${output}" shared_flags)
  separate_arguments(shared_flags UNIX_COMMAND "${shared_flags}")
  run_checked("pkg-config --static --cflags --libs alzw" "${pkg_config}" --static --cflags
    --libs alzw)
  string(STRIP "${output}" static_flags)
  separate_arguments(static_flags UNIX_COMMAND "${static_flags}")
  list(TRANSFORM static_flags REPLACE "^-lalzw$" "${PREFIX}/lib/libalzw.a")

  set(ENV{LD_LIBRARY_PATH} "${PREFIX}/lib")
  foreach(link shared static)
    run_checked("compiling memory_round_trip.cpp with the ${link} pkg-config flags" "${cxx}"
      -std=c++20 "${work}/src/memory_round_trip.cpp" ${${link}_flags}
      -o "${work}/pc_round_trip_${link}")
    run_checked("the ${link} pkg-config build" "${work}/pc_round_trip_${link}")
    expect_equal("the ${link} pkg-config build")
    run_checked("compiling c_round_trip.c with the ${link} pkg-config flags" "${cc}" -std=c99
      "${work}/src/c_round_trip.c" ${${link}_flags} -o "${work}/pc_c_round_trip_${link}")
    run_checked("the ${link} pkg-config C build" "${work}/pc_c_round_trip_${link}")
    expect_equal("the ${link} pkg-config C build")
    run_checked("compiling frame_stream.cpp with the ${link} pkg-config flags" "${cxx}"
      -std=c++20 "${work}/src/frame_stream.cpp" ${${link}_flags}
      -o "${work}/pc_frame_stream_${link}")
    run_checked("compiling c_frame_stream.c with the ${link} pkg-config flags" "${cc}" -std=c99
      "${work}/src/c_frame_stream.c" ${${link}_flags} -o "${work}/pc_c_frame_stream_${link}")
    foreach(frame_program pc_frame_stream_${link} pc_c_frame_stream_${link})
      check_frame("${work}/${frame_program}" 9 8 1 "${work}/small")
      check_frame("${work}/${frame_program}" 6 8 1048576 "${work}/large")
    endforeach()
  endforeach()
  run_checked("reading the dynamic section" readelf -d "${work}/pc_c_round_trip_static")
  if(output MATCHES "libalzw")
    message(FATAL_ERROR "the static pkg-config build loads libalzw:\n${output}")
  endif()
else()
  message(STATUS "pkg-config is missing: alzw.pc is not tried")
endif()

file(REMOVE_RECURSE "${work}" "${PREFIX}")
