# RapidJSON for the cross build: the build machine's headers (they are
# header-only and portable), reached through a directory that holds them
# alone, so that no other header of the build machine's /usr/include is
# seen by the cross compiler.
set(dorva_rapidjson_root "${CMAKE_BINARY_DIR}/rapidjson-include")
if(NOT EXISTS "${dorva_rapidjson_root}/rapidjson")
  file(MAKE_DIRECTORY "${dorva_rapidjson_root}")
  file(CREATE_LINK /usr/include/rapidjson "${dorva_rapidjson_root}/rapidjson" SYMBOLIC)
endif()
set(RapidJSON_INCLUDE_DIRS "${dorva_rapidjson_root}")
set(RAPIDJSON_INCLUDE_DIRS "${dorva_rapidjson_root}")
set(RapidJSON_FOUND TRUE)
