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

# The scripting reference (docs/reference/): script/generate_docs.py writes it from the
# same table and lists, with the descriptions kept beside them, into the build folder;
# the test docs_reference fails when the committed pages differ from what it writes.
set(GH_REFERENCE_DIR ${CMAKE_BINARY_DIR}/generated/docs/reference)
set(gh_reference_pages ${GH_REFERENCE_DIR}/README.md ${GH_REFERENCE_DIR}/commands.md ${GH_REFERENCE_DIR}/classes.md
    ${GH_REFERENCE_DIR}/internals.md ${GH_REFERENCE_DIR}/a-z.md)
file(GLOB gh_reference_entries CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/script/entries/*.md)
add_custom_command(OUTPUT ${gh_reference_pages}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/script/generate_docs.py --out ${GH_REFERENCE_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/script/generate_docs.py ${CMAKE_SOURCE_DIR}/script/generate.py
          ${CMAKE_SOURCE_DIR}/script/docs_entries.py ${CMAKE_SOURCE_DIR}/script/docs_links.py
          ${CMAKE_SOURCE_DIR}/script/bindings.tsv ${CMAKE_SOURCE_DIR}/script/descriptions.tsv
          ${CMAKE_SOURCE_DIR}/script/command_families.tsv ${CMAKE_SOURCE_DIR}/script/member_commands.tsv
          ${CMAKE_SOURCE_DIR}/script/internal_members.txt ${gh_reference_entries} ${gh_bound_lists}
  COMMENT "Generating the scripting reference")
add_custom_target(reference_docs ALL DEPENDS ${gh_reference_pages})
