# The engine is one static library made of every source folder of the layout.
# Folders are globbed so that adding a file needs no CMake edit.
# A folder that generates sources puts a generate.cmake beside them; it is included
# here, in the engine library's own directory scope, and appends its outputs to
# GH_GENERATED_SOURCES.
set(GH_ENGINE_DIRS platform foundation math scene physics assets render script terrain audio net engine app)

function(gh_engine_library)
  set(sources)
  foreach(dir IN LISTS GH_ENGINE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    list(APPEND sources ${found})
  endforeach()
  # The physics layer is its own shared library, loaded at run time.
  list(FILTER sources EXCLUDE REGEX "/physics/layer/")
  # The program entry point belongs to the executable only.
  list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
  add_library(ghengine STATIC ${sources} ${GH_GENERATED_SOURCES})
  target_include_directories(ghengine PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(ghengine PUBLIC
    PkgConfig::LUAJIT PkgConfig::SDL2 PkgConfig::GLEW PkgConfig::GL
    PkgConfig::MINIZIP PkgConfig::ZLIB PkgConfig::PNG PkgConfig::JPEG
    PkgConfig::VORBIS PkgConfig::ENET PkgConfig::CURL
    Threads::Threads ${CMAKE_DL_LIBS})
  target_include_directories(ghengine PUBLIC ${OPENAL_INCLUDE_DIRS} /usr/include/stb)
endfunction()
