#pragma once
// The key "class" every kind of entity gives itself ("Body", "Mesh", ...), kept as a
// number in the entity instead of a node of its key map: most entities never change it,
// and thousands of bodies would otherwise each hold a node for the same few words.
#include <cstdint>

namespace gh {

// The number of a kind's class name, made on first use and the same for every later
// use of the name. `name` must outlive the process (a string literal). 0 stands for no
// name; the numbers run out (a runtime error) past 255 names, some twenty times as many
// as there are kinds. Any thread may ask.
uint8_t ClassKeyNumber(const char* name);
// The name of a number ClassKeyNumber gave; "" for 0.
const char* ClassKeyName(uint8_t number);

}  // namespace gh
