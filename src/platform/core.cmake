# platform_core: math, date-time and clocks, log, scene, tasks, tweens, the frame loop.
add_library(platform_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/math.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datetime.cpp
  ${CMAKE_CURRENT_LIST_DIR}/clock.cpp
  ${CMAKE_CURRENT_LIST_DIR}/log.cpp
  ${CMAKE_CURRENT_LIST_DIR}/scene.cpp
  ${CMAKE_CURRENT_LIST_DIR}/task.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tween.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engine.cpp)
target_include_directories(platform_core PUBLIC ${SKYMAP_SOURCE_DIR}/src)
target_link_libraries(platform_core PUBLIC Threads::Threads PRIVATE skymap_warnings)
