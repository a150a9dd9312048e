# The script binding: script/generate.py turns the declaration table and the lists of
# built rows (script/bound/*.list) into the wrappers and registration lists.
set(GH_GLUE_DIR ${CMAKE_BINARY_DIR}/generated/script)
file(GLOB gh_bound_lists CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/script/bound/*.list)
set(gh_glue_outputs ${GH_GLUE_DIR}/glue_tables.cpp)
foreach(i RANGE 0 7)
  list(APPEND gh_glue_outputs ${GH_GLUE_DIR}/glue_${i}.cpp)
endforeach()
add_custom_command(OUTPUT ${gh_glue_outputs}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/script/generate.py
          --table ${CMAKE_SOURCE_DIR}/script/bindings.tsv
          --lists ${CMAKE_SOURCE_DIR}/script/bound
          --out ${GH_GLUE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/script/generate.py ${CMAKE_SOURCE_DIR}/script/bindings.tsv ${gh_bound_lists}
  COMMENT "Generating the script binding")
list(APPEND GH_GENERATED_SOURCES ${gh_glue_outputs})
