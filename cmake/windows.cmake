# What the Windows build adds to a target: the version resource carrying the
# release version, the export list of the DLL, and its debug information
# moved out of it.

# dorva_version_resource(TARGET FILE TYPE DESCRIPTION): TYPE is VFT_DLL or
# VFT_APP, FILE the name of the built file.
function(dorva_version_resource target file type description)
  set(DORVA_RC_FILE "${file}")
  set(DORVA_RC_TYPE "${type}")
  set(DORVA_RC_DESCRIPTION "${description}")
  get_filename_component(DORVA_RC_NAME "${file}" NAME_WE)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc")
  configure_file("${PROJECT_SOURCE_DIR}/cmake/version.rc.in" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
endfunction()

# dorva_def_from_version_script(MAP DEF): the module-definition file that
# exports, by their undecorated names, exactly the global names of the ELF
# version script MAP, so that both platforms export one list.
function(dorva_def_from_version_script map def)
  file(READ "${map}" text)
  string(REGEX MATCH "global:([^}]*)local:" _ "${text}")
  string(REGEX MATCHALL "[A-Za-z_][A-Za-z0-9_]*" names "${CMAKE_MATCH_1}")
  if(NOT names)
    message(FATAL_ERROR "${map}: no global names")
  endif()
  list(JOIN names "\n  " body)
  file(CONFIGURE OUTPUT "${def}" CONTENT "LIBRARY dorva.dll\nEXPORTS\n  ${body}\n")
  set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${map}")
endfunction()

# dorva_split_debug_info(TARGET): after each link, the debug information of
# TARGET's file goes to FILE.debug beside it (the zip ships it apart, in its
# debug/ folder) and the file keeps only a link to it (.gnu_debuglink), so
# that gdb or a debugger that reads DWARF finds it when it lies beside the
# file or in a debug directory.
function(dorva_split_debug_info target)
  find_program(DORVA_OBJCOPY NAMES ${DORVA_MINGW_TRIPLE}-objcopy objcopy REQUIRED)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${DORVA_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> $<TARGET_FILE:${target}>.debug
    COMMAND ${DORVA_OBJCOPY} --strip-all --add-gnu-debuglink=$<TARGET_FILE:${target}>.debug
            $<TARGET_FILE:${target}>
    WORKING_DIRECTORY $<TARGET_FILE_DIR:${target}>
    VERBATIM)
  install(FILES $<TARGET_FILE:${target}>.debug DESTINATION debug COMPONENT library)
endfunction()
