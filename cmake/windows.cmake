# What the Windows build adds to a target: the version resource carrying the
# release version, and the export list of the DLL.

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
