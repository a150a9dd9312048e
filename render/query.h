#pragma once
// TQuery: one GL occlusion query (samples passed). Entities and groups keep theirs per
// camera (scene/camera_queries.h) and read the result a frame or more later; the answer
// is asked of GL only until it is known, so polling never stalls the pipeline.
//
// GL query names are never deleted: a destroyed query gives its name to a pool, and the
// next new query takes the name freed last. At most one query counts at a time in the
// whole process.
#include "math/box.h"
#include "scene/occlusion_query.h"

namespace gh {

class TQuery : public OcclusionQuery {
  GH_OBJECT(TQuery, OcclusionQuery)

public:
  // Takes a name from the pool, else a new one from GL. Raises "Query is still
  // active." while another query counts.
  TQuery();
  ~TQuery() override;

  int id = 0;
  int _available = 0;
  int result = -1;
  int pixels = 10;  // carried along; the query never reads it
  int counter_bits = 0;
  int everdrawn = 0;

  int Reset() override;
  static int Dump();
  // Colour and depth writes off, no face culling, polygon offset (-1, -1), then the
  // query counts. Raises "Query is still active." while one counts already.
  int DrawBegin() override;
  // Stops counting and sets face culling on, polygon offset off and colour and depth
  // writes on (fixed values, not those before DrawBegin). Raises "No query is active."
  // when none counts.
  int DrawEnd() override;
  int Available() override;
  int GetResult() override;
  int GetCounterBits();
};

// 1 between a query's DrawBegin and its DrawEnd.
extern int QueryActive;

// How many freed names wait in the pool.
int QueryIdPoolCount();

// The query box: the renderer's unit cube surface placed on a box (translated to its
// centre, scaled by its size). A query draw (forQuery) between BeginQueryBox and
// EndQueryBox only draws, with the one set-up the camera's query pass made for its many
// queries; any other draw sets up for itself. Begin gives false while there is no query
// box (the start-up stopped before making it).
bool BeginQueryBox();
void EndQueryBox();
void DrawQueryBox(const AABBf& box, bool forQuery);

}  // namespace gh
