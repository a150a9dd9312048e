#include "render/query.h"

#include <GL/glew.h>

#include <vector>

#include "assets/surface.h"
#include "foundation/engine_globals.h"
#include "platform/engine_error.h"

namespace gh {

int QueryActive = 0;

namespace {

const TQuery* activeQuery = nullptr;  // the query counting now
bool queryBoxBegun = false;           // between BeginQueryBox and EndQueryBox

// Grows by doubling (1, 2, 4, ...) so that freeing queries rarely allocates; names are
// taken from the end.
struct QueryIdPool {
  std::vector<int> ids;
  int count = 0;

  void Put(int id) {
    if (count > int(ids.size()) - 1) ids.resize(ids.empty() ? 1 : ids.size() * 2);
    ids[size_t(count++)] = id;
  }
  bool Take(int& id) {
    if (count <= 0) return false;
    id = ids[size_t(--count)];
    return true;
  }
};

QueryIdPool& Pool() {
  static QueryIdPool* pool = new QueryIdPool;  // outlives every query, whatever the exit order
  return *pool;
}

}  // namespace

int QueryIdPoolCount() { return Pool().count; }

TQuery::TQuery() {
  if (QueryActive) RuntimeError("Query is still active.");
  if (!Pool().Take(id)) {
    GLuint name = 0;
    if (glGenQueriesARB) glGenQueriesARB(1, &name);
    id = int(name);
  }
}

TQuery::~TQuery() {
  if (activeQuery == this) {
    // Collected while counting: stop, so that later queries can count.
    glEndQueryARB(GL_SAMPLES_PASSED_ARB);
    activeQuery = nullptr;
    QueryActive = 0;
  }
  if (id != 0) Pool().Put(id);
}

int TQuery::Reset() {
  _available = 0;
  result = -1;
  pixels = 10;
  counter_bits = 0;
  everdrawn = 0;
  return 0;
}

int TQuery::Dump() { return 0; }

int TQuery::DrawBegin() {
  if (QueryActive) RuntimeError("Query is still active.");
  everdrawn = 1;
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
  glDepthMask(GL_FALSE);
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.0f, -1.0f);
  glBeginQueryARB(GL_SAMPLES_PASSED_ARB, GLuint(id));
  QueryActive = 1;
  activeQuery = this;
  return 0;
}

int TQuery::DrawEnd() {
  if (!QueryActive) RuntimeError("No query is active.");
  glEndQueryARB(GL_SAMPLES_PASSED_ARB);
  glEnable(GL_CULL_FACE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  QueryActive = 0;
  activeQuery = nullptr;
  return 0;
}

int TQuery::Available() {
  if (everdrawn == 0) return 0;
  if (_available) return 1;
  // GL cannot answer for the query that is counting now.
  if (activeQuery == this) return 0;
  GLuint available = 0;
  glGetQueryObjectuivARB(GLuint(id), GL_QUERY_RESULT_AVAILABLE_ARB, &available);
  _available = available ? 1 : 0;
  return _available;
}

int TQuery::GetResult() {
  if (everdrawn == 0 || Available() == 0) return 0;
  if (result == -1) {
    GLuint samples = 0;
    glGetQueryObjectuivARB(GLuint(id), GL_QUERY_RESULT_ARB, &samples);
    result = samples > 0x7FFFFFFFu ? 0x7FFFFFFF : int(samples);
  }
  return result;
}

int TQuery::GetCounterBits() {
  if (everdrawn == 0 || Available() == 0) return 0;
  return counter_bits;
}

// ---- The query box ---------------------------------------------------------------------

bool BeginQueryBox() {
  if (!QueryBoxSurface) return false;
  QueryBoxSurface->DrawBegin();
  queryBoxBegun = true;
  return true;
}

void EndQueryBox() {
  if (!queryBoxBegun) return;
  queryBoxBegun = false;
  if (QueryBoxSurface) QueryBoxSurface->DrawEnd();
}

void DrawQueryBox(const AABBf& box, bool forQuery) {
  TSurface* surface = QueryBoxSurface.get();
  if (!surface) return;  // the start-up stopped before making it
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(box.cx, box.cy, box.cz);
  glScalef(box.x1 - box.x0, box.y1 - box.y0, box.z1 - box.z0);
  // A query outside the camera's query pass has no arrays enabled to draw with.
  if (forQuery && queryBoxBegun) {
    surface->DrawMid();
  } else {
    surface->Draw();
  }
  glPopMatrix();
}

}  // namespace gh
