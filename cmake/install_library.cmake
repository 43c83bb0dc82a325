# Installs the library for other programs to build against: the static alzw_lib (alzw::alzw)
# and the shared alzw_shared (alzw::alzw_shared), with both headers. Included from the top
# CMakeLists.txt, after the targets are defined.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# Inside the build the header comes from the source tree; once installed, from the prefix.
# Users need C++20 for the header (std::span): the target asks for it, alzw.pc cannot.
# A C program needs neither: alzw_c.h is C99.
foreach(target alzw_lib alzw_shared)
  target_include_directories(${target} PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
  target_compile_features(${target} PUBLIC cxx_std_20)
endforeach()
set_target_properties(alzw_lib PROPERTIES EXPORT_NAME alzw)
set_target_properties(alzw_shared PROPERTIES EXPORT_NAME alzw_shared)

# A sanitized library cannot link without the sanitizer runtimes, so its users get the flag.
set(ALZW_PC_LIBS_EXTRA "")
if(ALZW_SANITIZE)
  target_link_options(alzw_lib INTERFACE -fsanitize=address,undefined)
  target_link_options(alzw_shared INTERFACE -fsanitize=address,undefined)
  set(ALZW_PC_LIBS_EXTRA " -fsanitize=address,undefined")
endif()
if(ALZW_TSAN)
  target_link_options(alzw_lib INTERFACE -fsanitize=thread)
  target_link_options(alzw_shared INTERFACE -fsanitize=thread)
  set(ALZW_PC_LIBS_EXTRA " -fsanitize=thread")
endif()

# Every header of include/alzw/: alzw.h and the parts it includes, and alzw_c.h.
install(DIRECTORY include/alzw DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.h")
install(TARGETS alzw_lib alzw_shared EXPORT alzwTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

set(ALZW_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/alzw)
install(EXPORT alzwTargets NAMESPACE alzw:: DESTINATION ${ALZW_CMAKE_DIR})
configure_package_config_file(cmake/alzwConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/alzwConfig.cmake INSTALL_DESTINATION ${ALZW_CMAKE_DIR})
# Before 1.0 a minor release may change the API, so only the same 0.x counts as compatible.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/alzwConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMinorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/alzwConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/alzwConfigVersion.cmake DESTINATION ${ALZW_CMAKE_DIR})

# alzw.pc finds the prefix from its own place, so that `cmake --install --prefix` anywhere
# gives a working file.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(ALZW_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(ALZW_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(ALZW_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH up "/root/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/root")
  string(REGEX REPLACE "/$" "" up "${up}")
  set(ALZW_PC_PREFIX "\${pcfiledir}/${up}")
  set(ALZW_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(ALZW_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
configure_file(cmake/alzw.pc.in ${CMAKE_CURRENT_BINARY_DIR}/alzw.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/alzw.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
