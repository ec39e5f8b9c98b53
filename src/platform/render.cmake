# platform_render: the OpenGL ES 3 renderer, its EGL (headless) and SDL2 (window) backends, text and PNG.
pkg_check_modules(SKYMAP_RENDER_DEPS REQUIRED IMPORTED_TARGET egl glesv2 sdl2 freetype2 fontconfig libpng)

add_library(platform_render STATIC
  ${CMAKE_CURRENT_LIST_DIR}/png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/font.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_resources.cpp
  ${CMAKE_CURRENT_LIST_DIR}/render_gl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_egl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/backend_sdl.cpp
)
# Scene components and canvas drawing need the scene and the widgets; they join when those exist.
foreach(src render_components.cpp render_scene.cpp render_canvas.cpp render_prefab.cpp)
  if(EXISTS ${CMAKE_CURRENT_LIST_DIR}/${src})
    target_sources(platform_render PRIVATE ${CMAKE_CURRENT_LIST_DIR}/${src})
  endif()
endforeach()
target_include_directories(platform_render PUBLIC ${SKYMAP_SOURCE_DIR}/src)
find_package(nlohmann_json 3 REQUIRED)
target_link_libraries(platform_render PRIVATE PkgConfig::SKYMAP_RENDER_DEPS nlohmann_json::nlohmann_json skymap_warnings)
foreach(dep platform_core platform_ui)
  if(TARGET ${dep})
    target_link_libraries(platform_render PUBLIC ${dep})
  endif()
endforeach()
