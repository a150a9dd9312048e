# Prints the layer folders of GH_LAYERS (Engine.cmake), bottom first, joined by "|": the
# Makefile's tidy targets read the order from here instead of keeping a copy.
#   cmake -P cmake/print_layers.cmake
include(${CMAKE_CURRENT_LIST_DIR}/Engine.cmake)
list(JOIN GH_LAYERS "|" layers)
execute_process(COMMAND ${CMAKE_COMMAND} -E echo "${layers}")
