#pragma once
// Embedded files: blocks of memory registered by name and read back through the
// "incbin::" protocol (read-only). The name is matched exactly first, then ignoring
// ASCII case.
#include <cstddef>
#include <string>

namespace gh {

// The data must live for the whole process (generated arrays). A later registration
// of the same name replaces the earlier one.
void RegisterIncbin(const std::string& name, const void* data, size_t size);
// The data and size of an embedded file; nullptr and 0 when none has that name.
const void* IncbinPtr(const std::string& name);
size_t IncbinLen(const std::string& name);

}  // namespace gh
