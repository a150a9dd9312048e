# Files the engine compiles in: the default font, the terrain patch meshes and the noise
# texture. Our own tools make them at build time; embed_files turns them into one
# generated source file (declared by foundation/embedded_files.h).
set(GH_EMBED_DIR ${CMAKE_BINARY_DIR}/generated/foundation/embedded)
file(MAKE_DIRECTORY ${GH_EMBED_DIR})

# The default font is drawn from Liberation Sans (fonts-liberation), which has the
# metrics of the typeface the font is named after.
set(GH_DEFAULT_FONT_TTF /usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf
    CACHE FILEPATH "TrueType file the default bitmap font is rasterised from")
if(NOT EXISTS ${GH_DEFAULT_FONT_TTF})
  message(FATAL_ERROR "Default font source ${GH_DEFAULT_FONT_TTF} is missing: install fonts-liberation (tools/install-deps.sh)")
endif()

set(gh_patch_files)
foreach(level RANGE 1 5)
  list(APPEND gh_patch_files ${GH_EMBED_DIR}/patch${level}.vertexarray ${GH_EMBED_DIR}/patch${level}.indicearray)
endforeach()

add_custom_command(OUTPUT ${gh_patch_files}
  COMMAND gen_terrain_patches ${GH_EMBED_DIR}
  DEPENDS gen_terrain_patches
  COMMENT "Generating terrain patch meshes")
add_custom_command(OUTPUT ${GH_EMBED_DIR}/Arial9.ini ${GH_EMBED_DIR}/Arial9.dds
  COMMAND gen_default_font ${GH_DEFAULT_FONT_TTF} ${GH_EMBED_DIR}
  DEPENDS gen_default_font ${GH_DEFAULT_FONT_TTF}
  COMMENT "Generating the default font")
add_custom_command(OUTPUT ${GH_EMBED_DIR}/noise.dds
  COMMAND gen_noise_texture ${GH_EMBED_DIR}/noise.dds
  DEPENDS gen_noise_texture
  COMMENT "Generating the noise texture")

# The engine's files in their registration order.
set(gh_engine_embedded Arial9.ini Arial9.dds)
foreach(level RANGE 1 5)
  list(APPEND gh_engine_embedded patch${level}.vertexarray patch${level}.indicearray)
endforeach()
set(gh_embed_args --list kEngineEmbeddedFiles)
set(gh_embed_inputs)
foreach(name IN LISTS gh_engine_embedded)
  list(APPEND gh_embed_args ${name}=${GH_EMBED_DIR}/${name})
  list(APPEND gh_embed_inputs ${GH_EMBED_DIR}/${name})
endforeach()
list(APPEND gh_embed_args --list kNoiseTextureFiles noise.dds=${GH_EMBED_DIR}/noise.dds)
list(APPEND gh_embed_inputs ${GH_EMBED_DIR}/noise.dds)

set(GH_EMBEDDED_SOURCE ${CMAKE_BINARY_DIR}/generated/foundation/embedded_file_data.cpp)
add_custom_command(OUTPUT ${GH_EMBEDDED_SOURCE}
  COMMAND embed_files ${GH_EMBEDDED_SOURCE} foundation/embedded_files.h ${gh_embed_args}
  DEPENDS embed_files ${gh_embed_inputs} ${CMAKE_SOURCE_DIR}/foundation/embedded_files.h
  COMMENT "Embedding the engine's files")
list(APPEND GH_GENERATED_SOURCES ${GH_EMBEDDED_SOURCE})
