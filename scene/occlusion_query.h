#pragma once
// An occlusion query as entities and groups use it: issued around their box geometry,
// read back a frame or more later, never waited for. The renderer's TQuery implements
// it over a GL query; until the renderer's answers are connected (RenderBoundary), no
// query is ever issued and nothing counts as occluded.
#include "platform/object.h"

namespace gh {

class OcclusionQuery : public Object {
  GH_OBJECT(OcclusionQuery, Object)

public:
  // Ready for reuse: no result read, not issued.
  virtual int Reset() = 0;
  // Start and stop counting the samples of what is drawn in between.
  virtual int DrawBegin() = 0;
  virtual int DrawEnd() = 0;
  // 1 once the issued query's result can be read without waiting.
  virtual int Available() = 0;
  // Samples that passed; 0 while not available.
  virtual int GetResult() = 0;
};

// An entity or group counts as occluded when an available result is below this.
inline constexpr int kOccludedBelowSamples = 4;

}  // namespace gh
