/*
 * Builds convex polyhedra and works out their volume, centre and inertia, then combines and moves
 * the results. Sampled gathers a shape's support points and passes them to Hull. Hull gives a
 * polyhedron with sorted vertices and outward faces, and rejects flat hulls by measuring them with
 * Mass. Mass returns inertia about the centre, divided by volume, so it describes a body of unit
 * mass. Combine weights such parts by volume, and Transformed moves a part into another frame.
 */
#include "physics/layer/mass_properties.h"

#include <LinearMath/btConvexHullComputer.h>

#include <algorithm>
#include <cmath>

namespace gh::phys {
namespace {

// Row i is a_i times b, which is the matrix a bᵀ.
btMatrix3x3 Outer(const btVector3& a, const btVector3& b) {
  return btMatrix3x3(a.x() * b.x(), a.x() * b.y(), a.x() * b.z(), a.y() * b.x(), a.y() * b.y(), a.y() * b.z(),
                     a.z() * b.x(), a.z() * b.y(), a.z() * b.z());
}

btMatrix3x3 Scaled(const btMatrix3x3& m, btScalar s) { return btMatrix3x3(m[0] * s, m[1] * s, m[2] * s); }

btMatrix3x3 Sum(const btMatrix3x3& a, const btMatrix3x3& b) {
  return btMatrix3x3(a[0] + b[0], a[1] + b[1], a[2] + b[2]);
}

// The shift |d|²·I − d dᵀ for unit mass. For example, d = (2,0,0) gives diag(0,4,4).
btMatrix3x3 ParallelAxis(const btVector3& d) {
  btMatrix3x3 m = Scaled(Outer(d, d), -1);
  const btScalar l2 = d.length2();
  m[0][0] += l2;
  m[1][1] += l2;
  m[2][2] += l2;
  return m;
}

}  // namespace

// Only the rotation changes inertia about the centre. Translation moves the centre, and the
// inertia stays about it.
MassProperties MassProperties::Transformed(const btTransform& t) const {
  MassProperties out;
  out.volume = volume;
  out.centre = t(centre);
  const btMatrix3x3& r = t.getBasis();
  out.inertia = r * inertia * r.transpose();
  return out;
}

btMatrix3x3 MassProperties::InertiaAbout(const btVector3& point) const {
  return Sum(inertia, ParallelAxis(centre - point));
}

// Each part counts in proportion to its volume. Two unit-volume parts centred at x=0 and x=2 give
// centre x=1, and each adds diag(0,1,1)·½ to its own inertia. No parts, or a total volume of zero,
// give the default properties.
MassProperties Combine(const std::vector<MassProperties>& parts) {
  MassProperties out;
  btVector3 weighted(0, 0, 0);
  for (const MassProperties& p : parts) {
    out.volume += p.volume;
    weighted += p.centre * p.volume;
  }
  if (out.volume <= 0) return MassProperties();
  out.centre = weighted / out.volume;
  for (const MassProperties& p : parts) {
    out.inertia = Sum(out.inertia, Scaled(p.InertiaAbout(out.centre), p.volume / out.volume));
  }
  return out;
}

ConvexPolyhedron ConvexPolyhedron::Hull(const btVector3* points, int count) {
  ConvexPolyhedron out;
  // A solid needs at least four points and four faces. Anything less returns an empty polyhedron.
  if (count < 4) return out;
  btConvexHullComputer hull;
  // Points are read with a stride of sizeof(btVector3), with shrink and clamp both 0.
  hull.compute(&points[0].x(), sizeof(btVector3), count, 0, 0);
  if (hull.vertices.size() < 4 || hull.faces.size() < 4) return out;
  // The input points themselves: the hull's own copies are rounded to its integer grid.
  out.vertices.resize(hull.vertices.size());
  for (int i = 0; i < hull.vertices.size(); ++i) {
    const int original = hull.original_vertex_index[i];
    out.vertices[i] = original >= 0 && original < count ? points[original] : hull.vertices[i];
  }
  out.faces.reserve(hull.faces.size());
  for (int f = 0; f < hull.faces.size(); ++f) {
    std::vector<int> face;
    const btConvexHullComputer::Edge* start = &hull.edges[hull.faces[f]];
    const btConvexHullComputer::Edge* e = start;
    do {
      face.push_back(e->getSourceVertex());
      e = e->getNextEdgeOfFace();
    } while (e != start && face.size() <= static_cast<size_t>(hull.vertices.size()));
    out.faces.push_back(std::move(face));
  }
  // Vertices in a fixed order (lexicographic), so that the hull of a hull's vertices
  // comes out the same: a saved and reloaded hull saves the same bytes again.
  std::vector<int> order(out.vertices.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    const btVector3 &p = out.vertices[a], &q = out.vertices[b];
    if (p.x() != q.x()) return p.x() < q.x();
    if (p.y() != q.y()) return p.y() < q.y();
    return p.z() < q.z();
  });
  // rank maps a vertex's old index to its sorted one, so the faces can be renumbered to match.
  std::vector<int> rank(order.size());
  std::vector<btVector3> sorted(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    rank[order[i]] = static_cast<int>(i);
    sorted[i] = out.vertices[order[i]];
  }
  out.vertices.swap(sorted);
  for (std::vector<int>& face : out.faces) {
    for (int& index : face) index = rank[index];
  }
  // Faces wind counter-clockwise seen from outside: the signed volume is positive.
  btVector3 centre(0, 0, 0);
  for (const btVector3& v : out.vertices) centre += v;
  centre /= btScalar(out.vertices.size());
  // The sum is kept in double because many small triple products can cancel. Positive means the
  // faces wind counter-clockwise.
  double signedVolume = 0;
  for (const std::vector<int>& face : out.faces) {
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      signedVolume += (out.vertices[face[0]] - centre)
                          .dot((out.vertices[face[i]] - centre).cross(out.vertices[face[i + 1]] - centre));
    }
  }
  if (signedVolume < 0) {
    for (std::vector<int>& face : out.faces) std::reverse(face.begin(), face.end());
  }
  // Points on one plane give a hull without volume: no solid.
  btVector3 lo = out.vertices[0], hi = out.vertices[0];
  for (const btVector3& v : out.vertices) {
    lo.setMin(v);
    hi.setMax(v);
  }
  const btScalar extent = (hi - lo).length();
  // The volume is compared with 1e-9 of the bounding diagonal cubed. With a diagonal of 1, any
  // volume up to 1e-9 counts as flat.
  if (out.Mass().volume <= btScalar(1e-9) * extent * extent * extent) return ConvexPolyhedron();
  return out;
}

ConvexPolyhedron ConvexPolyhedron::Sampled(const btConvexShape& shape, int directions) {
  // Directions spread evenly over the sphere (golden-angle spiral).
  std::vector<btVector3> points;
  points.reserve(directions);
  // This is the golden angle, about 2.4 radians. Each step turns by it, so no two samples line up
  // in longitude.
  const double golden = M_PI * (3.0 - std::sqrt(5.0));
  for (int i = 0; i < directions; ++i) {
    // y steps evenly from just under 1 to just over −1. r is the radius of the ring at that
    // height.
    const double y = 1.0 - 2.0 * (i + 0.5) / directions;
    const double r = std::sqrt(1.0 - y * y);
    const double a = golden * i;
    btVector3 dir(btScalar(std::cos(a) * r), btScalar(y), btScalar(std::sin(a) * r));
    points.push_back(shape.localGetSupportingVertex(dir));
  }
  // The six axis directions catch flat caps exactly.
  const btVector3 axes[6] = {btVector3(1, 0, 0),  btVector3(-1, 0, 0), btVector3(0, 1, 0),
                             btVector3(0, -1, 0), btVector3(0, 0, 1),  btVector3(0, 0, -1)};
  for (const btVector3& a : axes) points.push_back(shape.localGetSupportingVertex(a));
  return Hull(points.data(), static_cast<int>(points.size()));
}

std::vector<btVector3> ConvexPolyhedron::FaceNormals() const {
  std::vector<btVector3> normals;
  normals.reserve(faces.size());
  for (const std::vector<int>& face : faces) {
    btVector3 n(0, 0, 0);
    for (size_t i = 0; i < face.size(); ++i) {
      const btVector3& a = vertices[size_t(face[i])];
      const btVector3& b = vertices[size_t(face[(i + 1) % face.size()])];
      // Newell's sum gives twice the area vector of the face, even for a face that is not quite
      // planar.
      n += btVector3((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                     (a.x() - b.x()) * (a.y() + b.y()));
    }
    // Faces with no area give no normal, so the result may have fewer entries than there are
    // faces.
    if (!n.fuzzyZero()) normals.push_back(n.normalized());
  }
  return normals;
}

MassProperties ConvexPolyhedron::Mass() const {
  MassProperties out;
  if (faces.empty()) return out;
  // Tetrahedra from a reference point inside, for precision.
  btVector3 ref(0, 0, 0);
  for (const btVector3& v : vertices) ref += v;
  ref /= btScalar(vertices.size());
  double volume = 0;
  btVector3 moment(0, 0, 0);
  btMatrix3x3 cov(0, 0, 0, 0, 0, 0, 0, 0, 0);
  for (const std::vector<int>& face : faces) {
    const btVector3 a = vertices[face[0]] - ref;
    for (size_t i = 1; i + 1 < face.size(); ++i) {
      const btVector3 b = vertices[face[i]] - ref;
      const btVector3 c = vertices[face[i + 1]] - ref;
      // det is six times the signed volume of the tetrahedron from ref to the triangle.
      const btScalar det = a.dot(b.cross(c));
      volume += det / 6.0;
      const btVector3 s = a + b + c;
      // A tetrahedron's volume times its centroid is (det/6)·(s/4), since ref is at the origin
      // here.
      moment += s * (det / 24);
      // This is the tetrahedron's second moment about ref, (det/120)(aaᵀ+bbᵀ+ccᵀ+ssᵀ).
      cov = Sum(cov, Scaled(Sum(Sum(Outer(a, a), Outer(b, b)), Sum(Outer(c, c), Outer(s, s))), det / 120));
    }
  }
  if (volume < 0) {  // faces wound the other way round
    volume = -volume;
    moment = -moment;
    cov = Scaled(cov, -1);
  }
  if (volume <= 0) return out;
  const btScalar v = btScalar(volume);
  const btVector3 c = moment / v;
  // The second moment about the centre is the moment about ref minus v·c cᵀ.
  btMatrix3x3 central = Sum(cov, Scaled(Outer(c, c), -v));
  const btScalar trace = central[0][0] + central[1][1] + central[2][2];
  // Inertia is trace·I − C, built from the central second moment C.
  btMatrix3x3 inertia = Scaled(central, -1);
  inertia[0][0] += trace;
  inertia[1][1] += trace;
  inertia[2][2] += trace;
  out.volume = v;
  out.centre = ref + c;
  out.inertia = Scaled(inertia, 1 / v);
  return out;
}

}  // namespace gh::phys
