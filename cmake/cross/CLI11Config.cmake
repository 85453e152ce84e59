# CLI11 for the cross build: the build machine's headers (header-only and
# portable), reached through a directory that holds them alone, as for
# RapidJSON.
set(dorva_cli11_root "${CMAKE_BINARY_DIR}/cli11-include")
if(NOT EXISTS "${dorva_cli11_root}/CLI")
  file(MAKE_DIRECTORY "${dorva_cli11_root}")
  file(CREATE_LINK /usr/include/CLI "${dorva_cli11_root}/CLI" SYMBOLIC)
endif()
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${dorva_cli11_root}")
endif()
set(CLI11_FOUND TRUE)
