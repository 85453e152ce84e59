# Packages of a release. On Linux, `cpack -G DEB` makes three Debian
# packages, split as Debian splits a C library: libdorva1 (the shared
# library), libdorva-dev (headers, the link, pkg-config and CMake files) and
# dorva (the command, its man page, the documents, examples and the Python
# package). For the 32-bit Windows build, `cpack -G ZIP` makes one zip.
# scripts/package.sh runs both.
set(CPACK_PACKAGE_NAME dorva)
set(CPACK_PACKAGE_VENDOR "dorva maintainers")
set(CPACK_PACKAGE_CONTACT "dorva maintainers <maintainers@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "loan-deduction module of the payroll")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME dorva-${PROJECT_VERSION}-windows-x86)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL library development command)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
  set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
  # The command needs the library of its sibling package: dpkg-shlibdeps
  # finds it where CPack stages that package.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS
      ${PROJECT_BINARY_DIR}/_CPack_Packages/Linux/DEB/${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-Linux/library${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR})

  set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libdorva${PROJECT_VERSION_MAJOR})
  # The linker cache through the ldconfig trigger; the scripts CPack would
  # write call ldconfig themselves.
  set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers
      ${PROJECT_SOURCE_DIR}/packaging/postinst ${PROJECT_SOURCE_DIR}/packaging/postrm)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "loan-deduction module of the payroll (shared library)
 libdorva settles one employee loan per call of DORVA: whether an installment
 falls due, its interest, capital part and insurance premium, posted as rows
 to the payroll's results queue.")

  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libdorva-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libdorva${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION})")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "loan-deduction module of the payroll (development files)
 The C headers of the module's entry procedure, host binding, record layout
 and field codec, with pkg-config and CMake files (dorva::dorva).")

  set(CPACK_DEBIAN_COMMAND_PACKAGE_NAME dorva)
  set(CPACK_DEBIAN_COMMAND_PACKAGE_SECTION misc)
  set(CPACK_DEBIAN_COMMAND_PACKAGE_DEPENDS "libdorva${PROJECT_VERSION_MAJOR} (= ${PROJECT_VERSION}), python3")
  set(CPACK_COMPONENT_COMMAND_DESCRIPTION "payroll run over a scenario with the loan-deduction module
 dorva plays a payroll run over a scenario file: it settles every loan with
 the module and writes the rows it posts, its trace and the loans after the
 run.")

  # Each package carries the licence and a changelog, as Debian asks.
  configure_file(${PROJECT_SOURCE_DIR}/packaging/changelog.in ${PROJECT_BINARY_DIR}/packaging/changelog @ONLY)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    COMMAND gzip -9nc ${PROJECT_BINARY_DIR}/packaging/changelog > ${PROJECT_BINARY_DIR}/packaging/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog VERBATIM)
  add_custom_target(dorva_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.gz)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/libdorva${PROJECT_VERSION_MAJOR}.lintian-overrides
    DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME libdorva${PROJECT_VERSION_MAJOR} COMPONENT library)
  foreach(component library development command)
    string(TOUPPER ${component} upper)
    set(package ${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
    install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package} COMPONENT ${component})
  endforeach()
endif()

include(CPack)
