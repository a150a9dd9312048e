# The engine is one static library per source folder, linked in layer order: each
# folder may use only the folders below it (ARCHITECTURE.md). The libraries form a
# chain, gh_<folder> linking the one below it, so the link line runs from the top layer
# down and a lower layer cannot reach a symbol of a higher one. The check targets below
# make that strict: for each layer an executable links every object of the layer with
# only the layers below it, so an upward reference fails the build by name.
#
# Folders are globbed so that adding a file needs no CMake edit. A folder that generates
# sources puts a generate.cmake beside them; it is included in this directory scope and
# appends its outputs to GH_GENERATED_SOURCES (they join the folder under
# ${CMAKE_BINARY_DIR}/generated/<folder>/).
#
# A new source folder joins by getting its place in GH_LAYERS (and in ARCHITECTURE.md).
set(GH_LAYERS platform math zip foundation audio scene physics assets render terrain net script engine app)

# Top-level folders that hold no engine code.
set(GH_NOT_LAYERS bench build cmake data tests tools)

function(gh_engine_library)
  # Every folder with sources must have its place in the order.
  file(GLOB top LIST_DIRECTORIES true RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/*)
  foreach(dir IN LISTS top)
    if(NOT IS_DIRECTORY ${CMAKE_SOURCE_DIR}/${dir} OR dir MATCHES "^\\." OR dir MATCHES "^build"
       OR dir IN_LIST GH_LAYERS OR dir IN_LIST GH_NOT_LAYERS)
      continue()
    endif()
    file(GLOB_RECURSE found ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    if(found)
      message(FATAL_ERROR "Source folder ${dir}/ has no place in the layer order: add it to GH_LAYERS "
                          "in cmake/Engine.cmake and to ARCHITECTURE.md")
    endif()
  endforeach()

  set(below "")
  set(layers "")
  foreach(dir IN LISTS GH_LAYERS)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_SOURCE_DIR}/${dir}/*.c)
    # The physics layer is its own shared library, loaded at run time.
    list(FILTER sources EXCLUDE REGEX "/physics/layer/")
    # The program entry point belongs to the executable only.
    list(FILTER sources EXCLUDE REGEX "/app/main\\.cpp$")
    set(generated ${GH_GENERATED_SOURCES})
    list(FILTER generated INCLUDE REGEX "^${CMAKE_BINARY_DIR}/generated/${dir}/")
    if(NOT sources AND NOT generated)
      continue()
    endif()
    add_library(gh_${dir} STATIC ${sources} ${generated})
    if(below)
      target_link_libraries(gh_${dir} PUBLIC gh_${below})
    else()
      # The bottom layer carries the include paths and the Debian packages for all.
      target_include_directories(gh_${dir} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated
                                 ${OPENAL_INCLUDE_DIRS} /usr/include/stb)
      target_link_libraries(gh_${dir} PUBLIC
        PkgConfig::LUAJIT PkgConfig::SDL2 PkgConfig::X11 PkgConfig::GLEW PkgConfig::GL
        PkgConfig::MINIZIP PkgConfig::ZLIB PkgConfig::PNG PkgConfig::JPEG
        PkgConfig::VORBIS PkgConfig::ENET PkgConfig::CURL
        Threads::Threads ${CMAKE_DL_LIBS})
    endif()
    list(APPEND layers ${dir})
    set(below ${dir})
  endforeach()

  # Every generated source must have landed in some layer.
  foreach(gen IN LISTS GH_GENERATED_SOURCES)
    set(placed FALSE)
    foreach(dir IN LISTS layers)
      if(gen MATCHES "^${CMAKE_BINARY_DIR}/generated/${dir}/")
        set(placed TRUE)
      endif()
    endforeach()
    if(NOT placed)
      message(FATAL_ERROR "Generated source ${gen} lies in no layer's generated/<folder>/")
    endif()
  endforeach()

  # The whole engine, for the executable, tests, tools and benchmarks.
  add_library(ghengine INTERFACE)
  target_link_libraries(ghengine INTERFACE gh_${below})

  # Layer checks: every object of the layer, linked with the layers below it only.
  add_custom_target(layer_checks ALL)
  foreach(dir IN LISTS layers)
    set(check layercheck_${dir})
    add_executable(${check} ${CMAKE_SOURCE_DIR}/cmake/layer_check_main.cpp)
    target_link_libraries(${check} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,gh_${dir}>")
    set_target_properties(${check} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_checks)
    add_dependencies(layer_checks ${check})
  endforeach()
endfunction()
