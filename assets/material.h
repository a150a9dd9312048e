#pragma once
// A material handle as entities and surfaces hold it (Paint, the material field), onto
// the shared material record. The materials subsystem completes both classes; what is
// here is what painting and the mesh passes read of them.
#include <string>

#include "platform/object.h"

namespace gh {

class TMaterialReference : public Object {
  GH_OBJECT(TMaterialReference, Object)

public:
  std::string name;     // the resolved path the material was loaded from
  int castshadows = 1;  // drawn into shadow maps
  int zsort = 0;        // drawn in the camera's depth-sorted pass
  int overlay = 0;      // sorted slightly nearer than its distance
  int invisible = 0;    // drawn in shadow passes only
};

class TMaterial : public Object {
  GH_OBJECT(TMaterial, Object)

public:
  Ref<TMaterialReference> reference;

  // The reference's name; empty without a reference.
  virtual std::string GetName() { return reference ? reference->name : std::string(); }
};

}  // namespace gh
