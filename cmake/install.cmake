# What `cmake --install` puts in place: only what a user of the release
# needs, in the GNUInstallDirs places. The library, its public headers, the
# dorva command, the pkg-config file and the CMake package that exports
# dorva::dorva; the documents and examples; the Python package; the man
# pages. Nothing of the stand-in host, the tests or the command's own
# libraries.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(DORVA_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/dorva)

# The library: libdorva.so.<version>, SONAME libdorva.so.<major>.
set_target_properties(dorva PROPERTIES VERSION ${PROJECT_VERSION} SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(dorva INTERFACE $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)
install(TARGETS dorva EXPORT dorvaTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
# For Windows, the export list, from which an MSVC user makes an import
# library of their own (lib /def:dorva.def /machine:x86).
if(WIN32)
  install(FILES ${PROJECT_BINARY_DIR}/dorva.def DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
endif()
install(DIRECTORY include/dorva DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development
  FILES_MATCHING PATTERN "*.h" PATTERN "*.hpp")

# The command finds the library beside its own installation.
# (No search path where the library lands in the system's own place.)
if(TARGET dorva_cli)
  if(NOT WIN32 AND NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr")
    file(RELATIVE_PATH dorva_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
    set_target_properties(dorva_cli PROPERTIES INSTALL_RPATH "$ORIGIN/${dorva_bin_to_lib}")
  endif()
  install(TARGETS dorva_cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT command)
endif()

# The CMake package: find_package(dorva) gives the imported target dorva::dorva.
install(EXPORT dorvaTargets NAMESPACE dorva:: DESTINATION ${DORVA_CMAKE_DIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/dorvaConfig.cmake.in
  ${PROJECT_BINARY_DIR}/dorvaConfig.cmake INSTALL_DESTINATION ${DORVA_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/dorvaConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/dorvaConfig.cmake ${PROJECT_BINARY_DIR}/dorvaConfigVersion.cmake
  DESTINATION ${DORVA_CMAKE_DIR} COMPONENT development)

# pkg-config: dorva.pc, its prefix found from where the file lies, so that
# an installation moved elsewhere (cmake --install --prefix) still holds.
file(RELATIVE_PATH DORVA_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" DORVA_PC_TO_PREFIX "${DORVA_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/dorva.pc.in ${PROJECT_BINARY_DIR}/dorva.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dorva.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# Documents, examples and the licence.
install(FILES README.md LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT command)
# The guides with their images, in docs/ beside the README as in the source
# tree, so that every link and every docs/NAME.md the README, the guides and
# the help name is there (tests/install/install_test.sh).
install(DIRECTORY docs/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs COMPONENT command
  FILES_MATCHING PATTERN "*.md" PATTERN "*.png" PATTERN "*.svg")
install(DIRECTORY examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT command)

# The Python package, where Debian's python3 finds it.
if(EXISTS ${PROJECT_SOURCE_DIR}/python/dorva AND NOT WIN32)
  install(DIRECTORY python/dorva DESTINATION lib/python3/dist-packages
    COMPONENT command PATTERN "__pycache__" EXCLUDE PATTERN "tests" EXCLUDE)
endif()

# The manual pages are installed with the command's help (cli/CMakeLists.txt).
