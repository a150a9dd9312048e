#pragma once
// Globals shared between subsystems, one spelling each. A subsystem that owns one of
// these defines it in its own source file; everything else reads it through here.

namespace gh {

}  // namespace gh
