# platform_ui: input state, the canvas and its widgets, the event system, resources by path
# (layouts, prefabs, scenes) and the component factory.
find_package(nlohmann_json 3 REQUIRED)
add_library(platform_ui STATIC
  ${CMAKE_CURRENT_LIST_DIR}/input.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ui_scroll.cpp
  ${CMAKE_CURRENT_LIST_DIR}/eventsystem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/prefab.cpp)
target_include_directories(platform_ui PUBLIC ${SKYMAP_SOURCE_DIR}/src)
target_link_libraries(platform_ui PUBLIC platform_core nlohmann_json::nlohmann_json PRIVATE skymap_warnings)
