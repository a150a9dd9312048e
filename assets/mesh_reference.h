#pragma once
// The loaded mesh file that meshes are instances of, shared by resolved path. The model
// loading code completes the class (its cache, levels and Free); what is here is what the
// meshes themselves keep up: the path and the count of instances.
#include <string>

#include "platform/object.h"

namespace gh {

class TMeshReference : public Object {
  GH_OBJECT(TMeshReference, Object)

public:
  std::string path;       // the resolved path of the file
  int instancecount = 0;  // meshes holding this reference

  // Releases what the reference holds; called when the last instance is freed.
  virtual int Free() { return 0; }
};

}  // namespace gh
