#pragma once
// The names a state's objects were last indexed with, resolved: a small direct-mapped
// cache that the kit's __index and __newindex consult before their look-up in the
// class's flattened table. Lua interns its strings, so within one state a name is known
// by the address of its characters; an entry is made only for a name that the class
// tables hold, which they keep alive as long as the state lives, so that address can
// never stand for another name. Each state has its own cache (a userdata the
// metamethods hold), so no address outlives its state.
#include <cstdint>

#include "platform/object.h"

namespace gh {

struct FieldAccess;

struct NameCache {
  struct Entry {
    const ClassInfo* cls;
    const char* name;          // the interned characters of the name
    const FieldAccess* field;  // the field's access, or nullptr for a method
    int method;                // for a method: its index in the state's method array
  };
  static constexpr int kBits = 8;
  Entry entries[1 << kBits];

  Entry& At(const ClassInfo* cls, const char* name) {
    const uint64_t key = reinterpret_cast<uintptr_t>(name) ^ (reinterpret_cast<uintptr_t>(cls) << 7);
    return entries[(key * 0x9E3779B97F4A7C15ull) >> (64 - kBits)];
  }
  const Entry* Find(const ClassInfo* cls, const char* name) {
    const Entry& e = At(cls, name);
    return e.cls == cls && e.name == name ? &e : nullptr;
  }
};

}  // namespace gh
