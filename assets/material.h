#pragma once
// A material handle as entities hold it (Paint, the material field). The materials
// subsystem completes the class.
#include "platform/object.h"

namespace gh {

class TMaterial : public Object {
  GH_OBJECT(TMaterial, Object)
};

}  // namespace gh
