-- Vectors, quaternions, planes, matrices, boxes and the spaces of entities.

Claim("commands.md#vec2", "y: a missing argument counts as 0; NaN takes x's value", function()
  return All(Is(Vec2(3).y, 0, "Vec2(3).y"), Is(Vec2(3, 0 / 0).y, 3, "Vec2(3, NaN).y"))
end)

Claim("commands.md#vec4", "y: a missing argument counts as 0; NaN takes the value of the component before", function()
  local v = Vec4(1, 2, 0 / 0, 0 / 0)
  return All(Is(Vec4(5).w, 0, "Vec4(5).w"), Is(v.z, 2, "Vec4(1, 2, NaN, NaN).z"), Is(v.w, 2, "its w"))
end)

Claim("commands.md#vec3", "z: a missing argument counts as 0; NaN takes the value of y", function()
  local v = Vec3(1, 2, 0 / 0)
  return All(Is(Vec3(1, 2).z, 0, "Vec3(1, 2).z"), Is(v.z, 2, "Vec3(1, 2, NaN).z"))
end)

Claim("commands.md#quat", "A new quaternion with these four components, as given (not normalised).", function()
  local q = Quat(1, 2, 3, 4)
  return All(Is(q.x, 1), Is(q.y, 2), Is(q.z, 3), Is(q.w, 4, "its w"))
end)

Claim("commands.md#plane", "A new plane: the normal (nx, ny, nz) and the distance d, as given.", function()
  local p = Plane(0, 2, 0, 3)
  return All(Is(p.nx, 0), Is(p.ny, 2, "ny"), Is(p.nz, 0), Is(p.d, 3, "d"))
end)

Claim("commands.md#pointdistance", "The distance between two points.", function()
  return Near(PointDistance(Vec3(1, 2, 3), Vec3(4, 6, 3)), 5, 1e-6)
end)

Claim("commands.md#normalize", "Errors: none; the zero vector gives (0, 0, 0).", function()
  return All(NearVec(Normalize(Vec3(0, 0, 0)), Vec3(0, 0, 0), 0, "the zero vector"),
             NearVec(Normalize(Vec3(0, 0, 5)), Vec3(0, 0, 1), 1e-6, "(0, 0, 5)"))
end)

Claim("commands.md#cross", "The result follows the right-hand formula on the numbers", function()
  -- z x x = y and y x z = x, by the formula on the numbers
  return All(NearVec(Cross(Vec3(0, 0, 1), Vec3(1, 0, 0)), Vec3(0, 1, 0), 1e-6, "Cross(z, x)"),
             NearVec(Cross(Vec3(0, 1, 0), Vec3(0, 0, 1)), Vec3(1, 0, 0), 1e-6, "Cross(y, z)"))
end)

Claim("commands.md#dot", "The dot product of two vectors.", function()
  return All(Is(Dot(Vec3(1, 2, 3), Vec3(4, 5, 6)), 32, "Dot"), Is(Vec3(1, 2, 3):Dot(Vec3(4, 5, 6)), 32, "Vec3:Dot"))
end)

Claim("commands.md#curve", "Moves current toward target by 1/divisions of the distance between them, without passing it", function()
  return All(Near(Curve(0, 10, 4), 7.5, 1e-6, "Curve(0, 10, 4)"), Near(Curve(10, 9, 1.5), 9 + 1 / 1.5, 1e-5,
             "Curve(10, 9, 1.5)"), Is(Curve(10, 0, -3), 10, "Curve(10, 0, -3)"), Is(Curve(10, 0, 1), 10, "Curve(10, 0, 1)"))
end)

Claim("commands.md#tformpoint", "The point carried from the space of one entity to the space of another (nil: the world), with their positions, rotations and scales.", function()
  local pivot = CreatePivot(nil)
  PositionEntity(pivot, Vec3(1, 0, 0), 1)
  ScaleEntity(pivot, Vec3(2, 2, 2))
  local other = CreatePivot(nil)
  PositionEntity(other, Vec3(0, 0, 10), 1)
  return All(NearVec(TFormPoint(Vec3(1, 0, 0), pivot, nil), Vec3(3, 0, 0), 1e-5, "a point of the scaled pivot"),
             NearVec(TFormPoint(Vec3(1, 0, 0), pivot, other), Vec3(3, 0, -10), 1e-5, "into the other pivot"))
end)

Claim("commands.md#tformpoint", "Errors: none of its own; a freed entity counts with its last matrix.", function()
  local pivot = CreatePivot(nil)
  PositionEntity(pivot, Vec3(5, 0, 0), 1)
  FreeEntity(pivot)
  return NearVec(TFormPoint(Vec3(1, 0, 0), pivot, nil), Vec3(6, 0, 0), 1e-5)
end)

Claim("commands.md#tformvector", "A direction carried from the space of one entity to the space of another (nil: the world): rotation and scale apply, position does not.", function()
  local pivot = CreatePivot(nil)
  PositionEntity(pivot, Vec3(0, 50, 0), 1)
  RotateEntity(pivot, Vec3(90, 0, 0), 1)
  return All(NearVec(TFormVector(Vec3(0, 0, 3), pivot, nil), Vec3(0, -3, 0), 1e-5, "(0, 0, 3) of a pitched pivot"),
             NearVec(TFormVector(Vec3(1, 2, 3), nil, nil), Vec3(1, 2, 3), 0, "world to world"))
end)

Claim("commands.md#tformnormal", "Errors: none; a zero vector gives (0, 0, 0).", function()
  local pivot = CreatePivot(nil)
  return NearVec(TFormNormal(Vec3(0, 0, 0), pivot, nil), Vec3(0, 0, 0), 0)
end)

Claim("commands.md#tformnormal", "Like TFormVector, then normalised to length 1.", function()
  local pivot = CreatePivot(nil)
  ScaleEntity(pivot, Vec3(5, 5, 5))
  return Near(TFormNormal(Vec3(1, 1, 0), pivot, nil):Length(), 1, 1e-5)
end)

Claim("commands.md#tformquat", "A rotation carried from the space of one entity to the space of another (nil: the world). A new quaternion; the fourth argument is not read.", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, 90, 0), 1)
  local identity = Quat(0, 0, 0, 1)
  local q = TFormQuat(identity, pivot, nil, Quat(1, 2, 3, 4))
  return All(Near(q:Yaw(), 90, 1e-3, "the yaw of the pivot's identity in the world"), Is(rawequal(q, identity), false,
             "the same object"))
end)

Claim("classes.md#vec3", "Commands that return vectors return new ones; changing such a vector changes nothing else.", function()
  local pivot = CreatePivot(nil)
  local p = EntityPosition(pivot, 1)
  p.x = 9
  return Is(EntityPosition(pivot, 1).x, 0, "the entity's x after changing the vector")
end)

Claim("classes.md#vec3copy", "A new vector with the same components.", function()
  local a = Vec3(1, 2, 3)
  local b = a:Copy()
  b.x = 7
  return All(Is(a.x, 1, "the original after changing the copy"), Is(b.y, 2, "the copy's y"))
end)

Claim("classes.md#vec3xz", "A new Vec2 of x and z.", function()
  local v = Vec3(1, 2, 3)
  local xy, xz, zy = v:xy(), v:xz(), v:zy()
  return All(Is(xy.x .. "," .. xy.y, "1,2", "xy"), Is(xz.x .. "," .. xz.y, "1,3", "xz"), Is(zy.x .. "," .. zy.y, "3,2", "zy"))
end)

Claim("classes.md#vec3tovec4", "A new Vec4 of x, y, z and 1.", function()
  local v = Vec3(1, 2, 3):ToVec4()
  return All(Is(v.z, 3), Is(v.w, 1, "w"))
end)

Claim("classes.md#vec3tomat4", "Row k is the vector made unit length, row i lies in the horizontal plane (so the matrix has no roll) and row j completes them; row t is (0, 0, 0, 1).", function()
  local m = Vec3(0, 3, 4):ToMat4()
  return All(NearVec(Vec3(m.kx, m.ky, m.kz), Vec3(0, 0.6, 0.8), 1e-5, "row k"), Near(m.iy, 0, 1e-6, "row i's y"),
             Near(m.ix * m.jx + m.iy * m.jy + m.iz * m.jz, 0, 1e-5, "i . j"), Is(m.tw, 1, "tw"), Is(m.tx, 0, "tx"))
end)

Claim("classes.md#vec3inverse", "A new vector pointing the other way (-x, -y, -z), not the reciprocal.", function()
  return NearVec(Vec3(2, -4, 0.5):Inverse(), Vec3(-2, 4, -0.5), 0)
end)

Claim("classes.md#vec3scale", "A new vector with every component multiplied by the factor.", function()
  local a = Vec3(1, 2, 3)
  local b = a:Scale(-2)
  return All(NearVec(b, Vec3(-2, -4, -6), 0, "Scale(-2)"), Is(a.x, 1, "the vector scaled"))
end)

Claim("classes.md#vec3length", "The vector's length.", function()
  return Near(Vec3(2, 3, 6):Length(), 7, 1e-5)
end)

Claim("classes.md#tquat", "a new one is the identity (0, 0, 0, 1)", function()
  local q = NewTQuat()
  return All(Is(q.x, 0), Is(q.w, 1, "w"))
end)

Claim("classes.md#tquatisnull", "1 when the quaternion is exactly the identity (0, 0, 0, 1), else 0.", function()
  return All(Is(Quat(0, 0, 0, 1):IsNull(), 1, "the identity"), Is(Quat(0, 0, 0, 2):IsNull(), 0, "(0, 0, 0, 2)"),
             Is(Quat(0, 0.001, 0, 1):IsNull(), 0, "(0, 0.001, 0, 1)"))
end)

Claim("classes.md#tquatdot", "The four-component dot product with another quaternion.", function()
  return Is(Quat(1, 2, 3, 4):Dot(Quat(5, 6, 7, 8)), 70)
end)

Claim("classes.md#tquatinverse", "The conjugate (-x, -y, -z, w): the opposite rotation of a unit quaternion.", function()
  local q = Quat(1, 2, 3, 4):Inverse()
  return All(Is(q.x, -1), Is(q.y, -2), Is(q.z, -3), Is(q.w, 4, "w"))
end)

Claim("classes.md#tquatyaw", "The angle comes out between -180 and 180 degrees.", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, 270, 0), 1)
  return Near(EntityQuat(pivot):Yaw(), -90, 1e-3)
end)

Claim("classes.md#tquatpitch", "The angle comes out between -90 and 90 degrees", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(120, 0, 0), 1)  -- tipped past straight down
  local pitch = EntityQuat(pivot):Pitch()
  return Between(pitch, -90, 90)
end)

Claim("classes.md#tquatroll", "The rotation's roll (about z) in degrees.", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, 0, 30), 1)
  return Near(EntityQuat(pivot):Roll(), 30, 1e-3)
end)

Claim("classes.md#tquattimes", "The product: this rotation, then the other; a new quaternion.", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, 30, 0), 1)
  local a = EntityQuat(pivot)
  RotateEntity(pivot, Vec3(0, 45, 0), 1)
  local b = EntityQuat(pivot)
  return Near(a:Times(b):Yaw(), 75, 1e-3)
end)

Claim("classes.md#tquatslerp", "t: 0 gives this rotation, 1 the target (or its negation, the same rotation); values outside 0 to 1 go on beyond them", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, 40, 0), 1)
  local target = EntityQuat(pivot)
  local start = Quat(0, 0, 0, 1)
  return All(Near(start:Slerp(target, 0):Yaw(), 0, 1e-3, "t 0"), Near(start:Slerp(target, 1):Yaw(), 40, 1e-3, "t 1"),
             Near(start:Slerp(target, 1.5):Yaw(), 60, 0.01, "t 1.5"))
end)

Claim("classes.md#tquatslerp", "result: a quaternion to write the answer into, or nil (the default) for a new one", function()
  local into = Quat(0, 0, 0, 1)
  local out = Quat(0, 0, 0, 1):Slerp(Quat(0, 0, 0, 1), 0.5, into)
  return Is(rawequal(out, into), true, "the result is the quaternion given")
end)

Claim("classes.md#tquatnormalize", "A new quaternion of length 1 in the same direction; the zero quaternion gives NaN components.", function()
  local q = Quat(0, 0, 0, 2):Normalize()
  local z = Quat(0, 0, 0, 0):Normalize()
  return All(Is(q.w, 1, "(0, 0, 0, 2) normalised"), Is(z.w ~= z.w, true, "the zero quaternion's w is NaN"))
end)

Claim("classes.md#tquattoeuler", "The rotation as Euler angles in degrees (pitch, yaw, roll), written into result (or a new vector when nil).", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(20, 30, 0), 1)
  local into = Vec3()
  local e = EntityQuat(pivot):ToEuler(into)
  return All(Is(rawequal(e, into), true, "written into the vector given"), NearVec(e, Vec3(20, 30, 0), 1e-3, "the angles"))
end)

Claim("classes.md#tplaneinvert", "Turns this plane to face the other way, in place (Inverse returns a new one).", function()
  local p = Plane(0, 1, 0, -2)
  local q = p:Inverse()
  p:Invert()
  return All(Is(p.ny, -1, "Invert: ny"), Is(p.d, 2, "Invert: d"), Is(q.ny, -1, "Inverse: ny"), Is(q.d, 2, "Inverse: d"))
end)

Claim("classes.md#tplaneinverse", "A new plane facing the other way (all four values negated).", function()
  local p = Plane(1, 2, 3, 4)
  local q = p:Inverse()
  return All(Is(q.nx + q.ny + q.nz + q.d, -10, "the sum of the new plane's values"), Is(p.d, 4, "the plane's own d"))
end)

Claim("classes.md#tplanenormal", "The plane's normal (nx, ny, nz) as a new vector.", function()
  return NearVec(Plane(1, 2, 3, 4):Normal(), Vec3(1, 2, 3), 0)
end)

Claim("classes.md#tplanedistancetopoint", "The signed distance from the plane to the point: positive in front, negative behind (for a normal of length 1).", function()
  local p = Plane(1, 0, 0, -3)  -- x = 3, facing +x
  return All(Near(p:DistanceToPoint(Vec3(5, 9, 9)), 2, 1e-5, "in front"), Near(p:DistanceToPoint(Vec3(0, 0, 0)), -3,
             1e-5, "behind"))
end)

Claim("classes.md#tplaneintersectsray", "A segment that ends on the plane counts as crossing it; one parallel to the plane (within 0.0001) does not.", function()
  local p = Plane(0, 1, 0, 0)
  local hit = Vec3()
  return All(Is(p:IntersectsRay(Vec3(0, 5, 0), Vec3(0, 0, 0), hit), 1, "a segment ending on it"),
             Is(p:IntersectsRay(Vec3(0, 0, 0), Vec3(5, 0, 0), hit), 0, "a segment lying in it"),
             Is(p:IntersectsRay(Vec3(0, 1, 0), Vec3(5, 1, 0), hit), 0, "a parallel segment"))
end)

Claim("classes.md#tplanecopy", "A new plane with the same values.", function()
  local p = Plane(1, 2, 3, 4)
  local q = p:Copy()
  q.d = 9
  return All(Is(p.d, 4, "the original's d"), Is(q.nz, 3, "the copy's nz"))
end)

Claim("classes.md#tmat4", "NewTMat4() makes one with all sixteen numbers 0, not the identity.", function()
  local m = NewTMat4()
  return All(Is(m.ix, 0), Is(m.jy, 0), Is(m.tw, 0, "tw"))
end)

Claim("classes.md#tmat3", "NewTMat3() makes one with all nine numbers 0.", function()
  local m = NewTMat3()
  return All(Is(m.ix, 0), Is(m.kz, 0, "kz"))
end)

Claim("classes.md#tmat4getrow", "Row 0 to 3 (i, j, k, t) as a new Vec4 of x, y, z, whose w repeats z (not the row's w); nil for another row.", function()
  local pivot = CreatePivot(nil)
  PositionEntity(pivot, Vec3(4, 5, 6), 1)
  local m = GetEntityMatrix(pivot)
  local t, i = m:GetRow(3), m:GetRow(0)
  return All(NearVec(t, Vec3(4, 5, 6), 0, "row 3"), Is(t.w, 6, "row 3's w"), Is(i.x, 1, "row 0's x"),
             Is(m:GetRow(-1), nil, "row -1"))
end)

Claim("classes.md#tmat4k", "Row k, the z axis (the direction an entity faces), as a new vector.", function()
  local pivot = CreatePivot(nil)
  RotateEntity(pivot, Vec3(0, -90, 0), 1)
  return NearVec(GetEntityMatrix(pivot):K(), Vec3(1, 0, 0), 1e-5)
end)

Claim("classes.md#taabbreset", "Sets the corners, centre and size to 0 (the radius stays).", function()
  local box = GetEntityAABB(CreateCube(nil))
  local radius = box.radius
  box:Reset()
  return All(Is(box.x1, 0, "x1"), Is(box.w, 0, "w"), Is(box.radius, radius, "the radius"))
end)

Claim("classes.md#taabbdistancetopoint", "The distance from the box to the point less the radius; 0 when the point is within radius of the box.", function()
  local box = GetEntityAABB(CreateCube(nil))
  return All(Near(box:DistanceToPoint(Vec3(0, 3.5, 0), 1), 2, 1e-5, "3 m above, radius 1"),
             Is(box:DistanceToPoint(Vec3(0, 1, 0), 1), 0, "0.5 m above, radius 1"))
end)

Claim("classes.md#taabbadd", "Grows the corners to hold the other box too; call Update afterwards.", function()
  local a = GetEntityAABB(CreateCube(nil))
  local far = Cube(Vec3(10, 0, 0))
  a:Add(GetEntityAABB(far))
  a:Update()
  return All(Is(a.x1, 10.5, "x1"), Is(a.x0, -0.5, "x0"), Is(a.w, 11, "the width after Update"))
end)

Claim("classes.md#taabbcontains", "1 when the other box lies wholly inside this one, else 0.", function()
  local big = CreateCube(nil)
  ScaleEntity(big, Vec3(4, 4, 4))
  local small = CreateCube(nil)
  local out = Cube(Vec3(1.8, 0, 0))
  local box = GetEntityAABB(big)
  return All(Is(box:Contains(GetEntityAABB(small)), 1, "a box inside"), Is(box:Contains(GetEntityAABB(out)), 0,
             "a box reaching out"))
end)

Claim("classes.md#taabbintersectsaabb", "1 when the other box overlaps this one grown by margin on every side, else 0.", function()
  local a = CreateCube(nil)
  local b = CreateCube(nil)
  PositionEntity(b, Vec3(2, 0, 0), 1)  -- a gap of 1 m
  local box = GetEntityAABB(a)
  return All(Is(box:IntersectsAABB(GetEntityAABB(b), 0), 0, "margin 0"), Is(box:IntersectsAABB(GetEntityAABB(b), 1.5),
             1, "margin 1.5"))
end)

Claim("classes.md#taabbintersectsplane", "1 when the box lies wholly in front of the plane, -1 wholly behind it, 0 when the plane cuts it.", function()
  local box = GetEntityAABB(CreateCube(nil))
  return All(Is(box:IntersectsPlane(Plane(0, 1, 0, 2)), 1, "y = -2 facing up"), Is(box:IntersectsPlane(Plane(0, 1, 0, -2)),
             -1, "y = 2 facing up"), Is(box:IntersectsPlane(Plane(0, 1, 0, 0)), 0, "y = 0"))
end)

Claim("classes.md#taabbintersectsray", "1 when the segment from start to finish touches the box, else 0.", function()
  local box = GetEntityAABB(CreateCube(nil))
  return All(Is(box:IntersectsRay(Vec3(-5, 0, 0), Vec3(5, 0, 0)), 1, "through it"),
             Is(box:IntersectsRay(Vec3(-5, 0, 0), Vec3(-2, 0, 0)), 0, "stopping short"),
             Is(box:IntersectsRay(Vec3(-5, 2, 0), Vec3(5, 2, 0)), 0, "passing above"))
end)

Claim("classes.md#taabbcopy", "A new box with the same values.", function()
  local a = GetEntityAABB(CreateCube(nil))
  local b = a:Copy()
  b.x1 = 7
  return All(Is(a.x1, 0.5, "the original's x1"), Is(b.y1, 0.5, "the copy's y1"))
end)

Claim("classes.md#taabbupdateradius", "Recomputes the radius (half the diagonal, approximated within a few percent) from the size.", function()
  local box = NewTAABB()
  box.x1, box.y1, box.z1 = 2, 2, 2
  box:Update()
  box:UpdateRadius()
  return Near(box.radius, math.sqrt(12) / 2, 0.05 * math.sqrt(12) / 2)
end)

Claim("classes.md#taabbisonedge", "1 when a face of the other box lies exactly on a face of this one, else 0.", function()
  local a = GetEntityAABB(CreateCube(nil))
  local b = CreateCube(nil)
  PositionEntity(b, Vec3(0.5, 0, 0), 1)  -- its left face at x 0: on no face of a
  local c = CreateCube(nil)
  ScaleEntity(c, Vec3(0.5, 0.5, 0.5))
  PositionEntity(c, Vec3(0.25, 0, 0), 1)  -- its right face at x 0.5, on a's
  return All(Is(a:IsOnEdge(GetEntityAABB(c)), 1, "a box sharing a's right face"))
end)
