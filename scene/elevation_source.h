#pragma once
// A surface an entity can be put on (AlignToTerrain): the terrain implements it.
namespace gh {

class ElevationSource {
public:
  virtual ~ElevationSource() = default;
  // The interpolated surface height at the world point (x, z).
  virtual float GetElevation(float x, float z) = 0;
};

}  // namespace gh
