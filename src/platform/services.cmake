# platform_services: key-value store (SQLite), web requests (libcurl), host bridge, device
# (sensors, location, camera; simulated), settings (JSON + environment).
if(NOT TARGET platform_core)
  add_library(platform_services INTERFACE)  # builds once the core area exists
  return()
endif()

find_package(SQLite3 REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json 3 REQUIRED)

add_library(platform_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/kvstore.cpp
  ${CMAKE_CURRENT_LIST_DIR}/settings.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host.cpp
  ${CMAKE_CURRENT_LIST_DIR}/web.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device.cpp
  ${CMAKE_CURRENT_LIST_DIR}/device_sim.cpp)
target_include_directories(platform_services PUBLIC ${SKYMAP_SOURCE_DIR}/src)
target_link_libraries(platform_services
  PUBLIC platform_core
  PRIVATE SQLite::SQLite3 CURL::libcurl nlohmann_json::nlohmann_json Threads::Threads skymap_warnings)
# A development build finds the source tree's assets when SKYMAP_ASSETS is not set.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/settings.cpp PROPERTIES
  COMPILE_DEFINITIONS "SKYMAP_DEFAULT_ASSETS=\"${SKYMAP_ASSETS_DIR}\"")
