#pragma once
// The physics library's interface: the entry points that the engine binds by name when
// it loads the library at run time, with their handle types, callbacks and records.
// Both sides include this header: the library defines the functions (C linkage), the
// engine declares one pointer per entry point (physics/physics_library.h).
//
// Conventions
// - Matrices are 16 floats, rows i, j, k, translation: a point maps to x*i + y*j + z*k + t.
//   Matrices handed in may carry scale; bodies and casts use only their rotation.
// - Vectors are 3 floats unless noted; angles in radians; metres, kilograms, seconds.
// - Velocity and omega are those of the centre of mass, in world space.
// - A body's matrix is its origin frame; the centre of mass is an offset in that frame.
// - The library applies no gravity: forces come from the force-and-torque callback.
// - Single-threaded: every callback gets thread index 0 and runs inside the call that
//   triggers it (the world update for force, transform, pair, contact and joint
//   callbacks; the query itself for ray, cast, box and polygon callbacks). One
//   exception: a tree collision may be built (NewtonTreeCollisionBeginBuild, its faces,
//   NewtonTreeCollisionEndBuild) on another thread while no other call uses that tree,
//   and several trees at once; every other call stays on one thread.
// - Bodies, joints and collisions destroyed while a world update or a query of their
//   world runs are taken out at once and freed when that call returns.
// - Arguments that are not finite (NaN, infinity) make setters do nothing; sizes are
//   taken by magnitude and kept between 1 mm and 10,000 km.
//
// Behaviour worth knowing
// - A new body is static (mass 0) at the identity, awake when it gets a mass, with no
//   linear damping and an angular drag of 0.05. Damping d is a drag coefficient: speed
//   decays as exp(-d t). Bodies fall asleep after 2 s below 0.15 m/s and 0.15 rad/s.
// - Solver model 0 runs 20 solver iterations, 1 runs 10, n >= 2 runs n (at most 100).
// - Bodies on tree, height-field and scene collisions stay static whatever their mass.
// - A body whose box leaves the world size (NewtonSetWorldSize) stops and freezes.
// - Contacts: the normal points from body1 toward body0; the force is the one on body0
//   from the last solve. A contact whose surfaces slide faster than 5 cm/s takes the
//   kinetic friction coefficient, a slower one the static coefficient. Elasticity is the
//   contact's restitution: a contact that stops bodies coming together faster than 1 m/s
//   sends them apart at that share of the speed they came in with, after the step.
//   Softness lowers the rate at which penetration is corrected.
// - Seams: a contact on the edge of a static body's face, where another static body's
//   face goes on level beyond it (floor tiles side by side), pushes out of the face, not
//   off the edge.
// - Rays hit triangles from both sides; the normal faces the ray's start. A collision ray
//   cast that hits nothing returns 1.2.
// - Height fields split each cell along the diagonal from sample (x, z) to (x+1, z+1).
// - Joints: linked bodies do not collide unless the collision state is set to 1.
// - Fast bodies: a pair whose step may bring its bodies into each other deeper than a
//   quarter of the half thickness of the thinner one's thinnest convex part, and at
//   most 2 cm (points that turn included), is swept over the step; where the fast body
//   would hit the other, the contacts at the time of impact, each with the gap it has
//   when the step begins, which the step may close and no more, reach the pair filter
//   and the contacts callback as other contacts do. A body that passes another by gets
//   none. Every body does so: the continuous-collision mode is kept and read back, and
//   changes nothing. A body turns by 45 degrees a step at most, and its omega is
//   held to that.
// - Bodies in bulk: a world given bulk callbacks (NewtonWorldSetBulkCallbacks) for a
//   force-and-torque callback and a transform callback no longer calls these one body at
//   a time. Before each step it hands the forces callback one record per awake body
//   whose force callback is that one, and adds what each record asks for; after the
//   step it hands the motions callback one record per body whose transform callback is
//   that one and that moved, in the order the transform callbacks would have come. Other
//   bodies get their own callbacks as before.
// - Pair records: a world given them (NewtonWorldSetPairRecords) asks the engine once
//   per body and step what the body brings to its pairs: before each step for all awake
//   bodies in one call, in the order they lie in memory, and for any other body (one
//   at rest, or after the world was told to forget) in a call of its own. A pair of two
//   bodies whose records say they need nothing of their own is judged from the two
//   collision types (the response callback: 0 skips the pair, 2 keeps none of its
//   contacts, any other collides) and its contacts take the products of the two bodies'
//   materials, with no call of the pair filter or the contacts callback; other pairs
//   get those as before.
//   NewtonWorldForgetPairRecords makes the world ask again (after engine code that ran
//   inside the step and may have changed a body).

// Handles. They are never dereferenced by the engine.
struct TNewtonWorld;
struct TNewtonBody;
struct TNewtonCollision;
struct TNewtonJoint;     // a constraint, or a contact joint inside the contacts callback
struct TNewtonMaterial;  // a pair material, or one contact's material inside the contacts callback
struct TNewtonSceneProxy;

// Kinds reported by NewtonCollisionGetInfo and stored in serialized collisions.
enum NewtonCollisionKind : int {
  kNewtonNull = 0,
  kNewtonBox = 1,
  kNewtonSphere = 2,
  kNewtonCone = 3,
  kNewtonCapsule = 4,
  kNewtonCylinder = 5,
  kNewtonChamferCylinder = 6,
  kNewtonConvexHull = 7,
  kNewtonCompound = 8,
  kNewtonTree = 9,
  kNewtonHeightField = 10,
  kNewtonScene = 11,
};

// What NewtonCollisionGetInfo reports. For a height field the two arrays are the
// library's own live copies: edits made through them are seen by the next query or step.
struct NewtonHeightFieldInfo {
  int width;           // samples along x
  int height;          // samples along z
  int gridsDiagonals;  // as given at creation
  float horizontalScale;
  float verticalScale;
  unsigned short* elevation;  // width * height samples, index z * width + x
  unsigned char* attributes;  // one byte per cell, same indexing; 0 marks a hidden cell
};

struct NewtonCollisionInfo {
  int kind;  // NewtonCollisionKind
  int shapeId;
  int referenceCount;
  float offset[16];
  // box: full sizes x, y, z; sphere: radii; cone, capsule, cylinder, chamfer cylinder:
  // radius, height (the shape's axis is its local x).
  float size[3];
  // hull: vertices, faces; compound: members; tree: vertices, faces; scene: proxies.
  int count[2];
  NewtonHeightFieldInfo heightField;
};

// One hit of NewtonWorldConvexCast. Both normals point from the hit body toward the
// cast shape. At an edge the contact normal points sideways; the surface normal is that
// of the face the sweep runs into there (the contact normal where the sweep meets no
// face: a hit where the sweep starts, or one that only grazes a side).
struct NewtonConvexCastHit {
  float point[4];             // on the hit body, world space (w = 0)
  float normal[4];            // contact normal
  float normalOnHitPoint[4];  // the hit body's surface normal
  float penetration;          // 0: casts stop at first touch
  int contactID;              // face attribute of a tree or height field, else the shape id
  const TNewtonBody* hitBody;
};

extern "C" {

using NewtonForceAndTorqueCallback = void (*)(const TNewtonBody* body, float timestep, int threadIndex);
using NewtonTransformCallback = void (*)(const TNewtonBody* body, const float* matrix, int threadIndex);
// Consulted on every step for every overlapping pair that is awake; 0 skips the pair
// for this step (it then exerts no force, and no stale contact survives).
using NewtonAABBOverlapCallback = int (*)(const TNewtonMaterial* material, const TNewtonBody* body0,
                                          const TNewtonBody* body1, int threadIndex);
// Called after the narrow phase, before solving, for every pair with contacts.
using NewtonContactsProcessCallback = int (*)(const TNewtonJoint* contactJoint, float timestep, int threadIndex);
using NewtonBodyIteratorCallback = void (*)(const TNewtonBody* body, void* userData);
// Called per hit in no particular order; returns the new upper bound of the ray
// parameter (returning intersectParam keeps only nearer hits, 1 keeps all).
using NewtonRayFilterCallback = float (*)(const TNewtonBody* body, const float* hitNormal, int collisionID,
                                          void* userData, float intersectParam);
// 0 skips the body.
using NewtonRayPrefilterCallback = int (*)(const TNewtonBody* body, const TNewtonCollision* collision,
                                           void* userData);
// One polygon: vertexCount vertices, each three floats, consecutive.
using NewtonPolygonCallback = void (*)(void* userData, int vertexCount, const float* vertices, int faceId);
// Serialization transfers; each returns 1 when all size bytes moved, 0 to abort.
using NewtonSerializeCallback = int (*)(void* handle, const void* buffer, int size);
using NewtonDeserializeCallback = int (*)(void* handle, void* buffer, int size);
// Gives the fluid plane (nx, ny, nz, w): the fluid is where n.p + w < 0. Returns 0 for
// no fluid.
using NewtonBuoyancyPlaneCallback = int (*)(int collisionID, void* context, const float* globalSpaceMatrix,
                                            float* globalSpacePlane);
// A user joint's rows are submitted anew on every step.
using NewtonUserJointSubmitCallback = void (*)(const TNewtonJoint* joint, float timestep, int threadIndex);
using NewtonUserJointInfoCallback = void (*)(const TNewtonJoint* joint, void* info);

}  // extern "C"

// A body's share of a step in bulk, before the step: the forces callback fills in what
// the world adds to it, as NewtonBodyAddForce and NewtonBodyAddTorque would.
struct NewtonBodyForceRecord {
  void* userData;  // the body's user data
  const TNewtonBody* body;
  float force[3];   // world space, through the centre of mass
  float torque[3];  // world space
  int add;          // 1: the force, 2: the torque, 3: both; handed over as 0 (nothing)
};

// A body that moved in a step, after it: what the queries would give then.
struct NewtonBodyMotionRecord {
  void* userData;
  const TNewtonBody* body;
  float matrix[16];            // NewtonBodyGetMatrix
  float boxMin[3], boxMax[3];  // NewtonBodyGetAABB
  float velocity[3];           // NewtonBodyGetVelocity
  float omega[3];              // NewtonBodyGetOmega
};

// What a body brings to its pairs in a step (pair records).
struct NewtonBodyPairRecord {
  int own;            // 1 (as handed over): the body's pairs go through the pair callbacks
  int collisionType;  // handed to the response callback
  float elasticity, softness, staticFriction, kineticFriction;
};

// A body whose pair record the world asks for: the describe callback fills in record.
struct NewtonBodyPairRequest {
  void* userData;  // the body's user data
  const TNewtonBody* body;
  NewtonBodyPairRecord record;
};

extern "C" {
using NewtonWorldPairRecordsCallback = void (*)(const TNewtonWorld* world, NewtonBodyPairRequest* requests, int count,
                                                int threadIndex);
using NewtonPairResponseCallback = int (*)(int collisionType0, int collisionType1);
using NewtonWorldForcesCallback = void (*)(const TNewtonWorld* world, NewtonBodyForceRecord* records, int count,
                                           float timestep, int threadIndex);
using NewtonWorldMotionsCallback = void (*)(const TNewtonWorld* world, const NewtonBodyMotionRecord* records,
                                            int count, int threadIndex);
}  // extern "C"

// The version of this interface. The library exports it as GhPhysicsInterfaceVersion;
// the engine refuses a library that gives another one (a stale build beside a newer
// executable would be called with the wrong arguments). Raise it whenever an entry
// point, callback or record changes.
inline constexpr int kPhysicsInterfaceVersion = 8;
#define GH_PHYSICS_VERSION_SYMBOL "GhPhysicsInterfaceVersion"
using GhPhysicsInterfaceVersionFn = int (*)();

// Every entry point of the physics library: X(result, name, parameters).
// clang-format off
#define GH_PHYSICS_ENTRY_POINTS(X)                                                                          \
  /* World */                                                                                              \
  X(TNewtonWorld*, NewtonCreate, ())                                                                        \
  /* A world that only makes collisions: it steps like any other, but keeps no pools for pairs */          \
  X(TNewtonWorld*, NewtonCreateShapeWorld, ())                                                              \
  X(void, NewtonDestroy, (TNewtonWorld * world))                                                            \
  X(void, NewtonUpdate, (TNewtonWorld * world, float timestep))                                             \
  X(void, NewtonInvalidateCache, (TNewtonWorld * world))                                                    \
  X(void, NewtonSetSolverModel, (TNewtonWorld * world, int model))                                          \
  X(void, NewtonSetFrictionModel, (TNewtonWorld * world, int model))                                        \
  X(void, NewtonSetPlatformArchitecture, (TNewtonWorld * world, int mode))                                  \
  X(void, NewtonSetThreadsCount, (TNewtonWorld * world, int threads))                                       \
  X(int, NewtonGetThreadsCount, (const TNewtonWorld* world))                                                \
  X(void, NewtonSetWorldSize, (TNewtonWorld * world, const float* minPoint, const float* maxPoint))          \
  X(void, NewtonWorldCriticalSectionLock, (TNewtonWorld * world))                                           \
  X(void, NewtonWorldCriticalSectionUnlock, (TNewtonWorld * world))                                         \
  X(TNewtonBody*, NewtonWorldGetFirstBody, (const TNewtonWorld* world))                                     \
  X(TNewtonBody*, NewtonWorldGetNextBody, (const TNewtonWorld* world, const TNewtonBody* body))             \
  X(void, NewtonWorldForEachBodyInAABBDo,                                                                   \
    (const TNewtonWorld* world, const float* p0, const float* p1, NewtonBodyIteratorCallback callback,      \
     void* userData))                                                                                       \
  X(void, NewtonWorldRayCast,                                                                               \
    (const TNewtonWorld* world, const float* p0, const float* p1, NewtonRayFilterCallback filter,           \
     void* userData, NewtonRayPrefilterCallback prefilter))                                                 \
  X(int, NewtonWorldConvexCast,                                                                             \
    (const TNewtonWorld* world, const float* matrix, const float* target, const TNewtonCollision* shape,    \
     float* hitParam, void* userData, NewtonRayPrefilterCallback prefilter, NewtonConvexCastHit* hits,      \
     int maxHits, int threadIndex))                                                                         \
  X(int, NewtonMaterialGetDefaultGroupID, (const TNewtonWorld* world))                                      \
  X(void, NewtonMaterialSetCollisionCallback,                                                               \
    (const TNewtonWorld* world, int id0, int id1, void* userData, NewtonAABBOverlapCallback aabbOverlap,    \
     NewtonContactsProcessCallback contactsProcess))                                                        \
  X(void, NewtonWorldSetBulkCallbacks,                                                                      \
    (const TNewtonWorld* world, NewtonForceAndTorqueCallback forceCallback, NewtonWorldForcesCallback forces, \
     NewtonTransformCallback transformCallback, NewtonWorldMotionsCallback motions))                        \
  /* A count that changes whenever a body of the world is placed, pushed (velocity,  */                    \
  /* omega, mass) or reshaped by a call: motion records kept while it had one value   */                    \
  /* still describe their bodies while it has it. Valid as long as the world.         */                    \
  X(const unsigned*, NewtonWorldGetBodyChanges, (const TNewtonWorld* world))                                \
  X(void, NewtonWorldSetPairRecords,                                                                        \
    (const TNewtonWorld* world, NewtonWorldPairRecordsCallback describe, NewtonPairResponseCallback respond))  \
  X(void, NewtonWorldForgetPairRecords, (const TNewtonWorld* world))                                       \
  /* Collisions */                                                                                         \
  X(TNewtonCollision*, NewtonCreateNull, (const TNewtonWorld* world))                                       \
  X(TNewtonCollision*, NewtonCreateSphere,                                                                  \
    (const TNewtonWorld* world, float radiusX, float radiusY, float radiusZ, int shapeID,                   \
     const float* offsetMatrix))                                                                            \
  X(TNewtonCollision*, NewtonCreateBox,                                                                     \
    (const TNewtonWorld* world, float dx, float dy, float dz, int shapeID, const float* offsetMatrix))      \
  X(TNewtonCollision*, NewtonCreateCone,                                                                    \
    (const TNewtonWorld* world, float radius, float height, int shapeID, const float* offsetMatrix))        \
  X(TNewtonCollision*, NewtonCreateCapsule,                                                                 \
    (const TNewtonWorld* world, float radius, float height, int shapeID, const float* offsetMatrix))        \
  X(TNewtonCollision*, NewtonCreateCylinder,                                                                \
    (const TNewtonWorld* world, float radius, float height, int shapeID, const float* offsetMatrix))        \
  X(TNewtonCollision*, NewtonCreateChamferCylinder,                                                         \
    (const TNewtonWorld* world, float radius, float height, int shapeID, const float* offsetMatrix))        \
  X(TNewtonCollision*, NewtonCreateConvexHull,                                                              \
    (const TNewtonWorld* world, int count, const float* vertexCloud, int strideInBytes, float tolerance,    \
     int shapeID, const float* offsetMatrix))                                                               \
  X(TNewtonCollision*, NewtonCreateCompoundCollision,                                                       \
    (const TNewtonWorld* world, int count, TNewtonCollision* const* members, int shapeID))                  \
  X(TNewtonCollision*, NewtonCreateTreeCollision, (const TNewtonWorld* world, int shapeID))                 \
  X(TNewtonCollision*, NewtonCreateHeightFieldCollision,                                                    \
    (const TNewtonWorld* world, int width, int height, int gridsDiagonals,                                  \
     const unsigned short* elevationMap, const unsigned char* attributeMap, float horizontalScale,          \
     float verticalScale, int shapeID))                                                                     \
  X(TNewtonCollision*, NewtonCreateSceneCollision, (const TNewtonWorld* world, int shapeID))                \
  X(TNewtonCollision*, NewtonCreateCollisionFromSerialization,                                              \
    (const TNewtonWorld* world, NewtonDeserializeCallback read, void* handle))                              \
  X(void, NewtonTreeCollisionBeginBuild, (const TNewtonCollision* tree))                                    \
  X(void, NewtonTreeCollisionAddFace,                                                                       \
    (const TNewtonCollision* tree, int vertexCount, const float* vertices, int strideInBytes,               \
     int faceAttribute))                                                                                    \
  /* Triangle t of an indexed mesh (three indices of indexBytes 1, 2 or 4 each) as          */            \
  /* AddFace(3, its corners, firstAttribute + t); triangles naming no vertex are left out. */             \
  X(void, NewtonTreeCollisionAddTriangles,                                                                  \
    (const TNewtonCollision* tree, const float* vertices, int vertexCount, int vertexStrideInBytes,         \
     const void* indices, int indexBytes, int triangleCount, int firstAttribute))                           \
  X(void, NewtonTreeCollisionEndBuild, (const TNewtonCollision* tree, int optimize))                        \
  X(int, NewtonTreeCollisionGetVertexListIndexListInAABB,                                                   \
    (const TNewtonCollision* tree, const float* p0, const float* p1, const float** vertexArray,             \
     int* vertexCount, int* vertexStrideInBytes, int* indexList, int maxFaceCount, int* faceAttribute))    \
  X(TNewtonSceneProxy*, NewtonSceneCollisionCreateProxy,                                                    \
    (TNewtonCollision * scene, TNewtonCollision * collision))                                               \
  X(void, NewtonSceneCollisionDestroyProxy, (TNewtonCollision * scene, TNewtonSceneProxy * proxy))          \
  X(void, NewtonSceneCollisionOptimize, (TNewtonCollision * scene))                                         \
  X(void, NewtonSceneProxySetMatrix, (TNewtonSceneProxy * proxy, const float* matrix))                      \
  X(void, NewtonCollisionGetInfo, (const TNewtonCollision* collision, NewtonCollisionInfo* info))           \
  X(void, NewtonCollisionMakeUnique, (const TNewtonWorld* world, const TNewtonCollision* collision))        \
  X(void, NewtonReleaseCollision, (const TNewtonWorld* world, const TNewtonCollision* collision))           \
  X(void, NewtonCollisionSerialize,                                                                         \
    (const TNewtonWorld* world, const TNewtonCollision* collision, NewtonSerializeCallback write,           \
     void* handle))                                                                                         \
  X(float, NewtonCollisionRayCast,                                                                          \
    (const TNewtonCollision* collision, const float* p0, const float* p1, float* normal, int* attribute))   \
  X(int, NewtonCollisionCollide,                                                                            \
    (const TNewtonWorld* world, int maxSize, const TNewtonCollision* collisionA, const float* matrixA,      \
     const TNewtonCollision* collisionB, const float* matrixB, float* contacts, float* normals,             \
     float* penetration, int threadIndex))                                                                  \
  X(int, NewtonCollisionCollideContinue,                                                                    \
    (const TNewtonWorld* world, int maxSize, float timestep, const TNewtonCollision* collisionA,            \
     const float* matrixA, const float* velocityA, const float* omegaA,                                     \
     const TNewtonCollision* collisionB, const float* matrixB, const float* velocityB,                      \
     const float* omegaB, float* timeOfImpact, float* contacts, float* normals, float* penetration,         \
     int threadIndex))                                                                                      \
  X(void, NewtonCollisionForEachPolygonDo,                                                                  \
    (const TNewtonCollision* collision, const float* matrix, NewtonPolygonCallback callback,                \
     void* userData))                                                                                       \
  X(void, NewtonConvexCollisionCalculateInertialMatrix,                                                     \
    (const TNewtonCollision* collision, float* inertia, float* origin))                                     \
  /* Bodies */                                                                                             \
  X(TNewtonBody*, NewtonCreateBody, (const TNewtonWorld* world, const TNewtonCollision* collision))         \
  X(void, NewtonDestroyBody, (const TNewtonWorld* world, const TNewtonBody* body))                          \
  X(void, NewtonBodySetUserData, (const TNewtonBody* body, void* userData))                                 \
  X(void*, NewtonBodyGetUserData, (const TNewtonBody* body))                                                \
  X(void, NewtonBodySetMatrix, (const TNewtonBody* body, const float* matrix))                              \
  X(void, NewtonBodyGetMatrix, (const TNewtonBody* body, float* matrix))                                    \
  X(void, NewtonBodySetMassMatrix, (const TNewtonBody* body, float mass, float Ixx, float Iyy, float Izz))  \
  X(void, NewtonBodyGetMassMatrix, (const TNewtonBody* body, float* mass, float* Ixx, float* Iyy, float* Izz)) \
  X(void, NewtonBodySetCentreOfMass, (const TNewtonBody* body, const float* com))                           \
  X(void, NewtonBodyGetCentreOfMass, (const TNewtonBody* body, float* com))                                 \
  X(void, NewtonBodySetVelocity, (const TNewtonBody* body, const float* velocity))                          \
  X(void, NewtonBodyGetVelocity, (const TNewtonBody* body, float* velocity))                                \
  X(void, NewtonBodySetOmega, (const TNewtonBody* body, const float* omega))                                \
  X(void, NewtonBodyGetOmega, (const TNewtonBody* body, float* omega))                                      \
  X(void, NewtonBodySetFreezeState, (const TNewtonBody* body, int state))                                   \
  X(int, NewtonBodyGetFreezeState, (const TNewtonBody* body))                                               \
  X(void, NewtonBodySetContinuousCollisionMode, (const TNewtonBody* body, int mode))                        \
  X(int, NewtonBodyGetContinuousCollisionMode, (const TNewtonBody* body))                                   \
  X(void, NewtonBodySetTransformCallback, (const TNewtonBody* body, NewtonTransformCallback callback))      \
  X(void, NewtonBodySetForceAndTorqueCallback,                                                              \
    (const TNewtonBody* body, NewtonForceAndTorqueCallback callback))                                       \
  X(void, NewtonBodySetMaterialGroupID, (const TNewtonBody* body, int id))                                  \
  X(void, NewtonBodySetLinearDamping, (const TNewtonBody* body, float damping))                             \
  X(void, NewtonBodySetAngularDamping, (const TNewtonBody* body, const float* damping))                     \
  X(void, NewtonBodySetAutoSleep, (const TNewtonBody* body, int state))                                     \
  X(int, NewtonBodyGetSleepState, (const TNewtonBody* body))                                                \
  X(TNewtonCollision*, NewtonBodyGetCollision, (const TNewtonBody* body))                                   \
  X(void, NewtonBodyGetAABB, (const TNewtonBody* body, float* p0, float* p1))                               \
  /* The contacts of two bodies where they stand, as NewtonCollisionCollide gives them  */                 \
  /* for the bodies' collisions at their matrices: the poses pass without a float copy. */                 \
  X(int, NewtonBodiesCollide,                                                                               \
    (const TNewtonWorld* world, int maxSize, const TNewtonBody* bodyA, const TNewtonBody* bodyB,           \
     float* contacts, float* normals, float* penetration, int threadIndex))                                 \
  X(void, NewtonBodyAddForce, (const TNewtonBody* body, const float* force))                                \
  X(void, NewtonBodyAddTorque, (const TNewtonBody* body, const float* torque))                              \
  X(void, NewtonBodyAddBuoyancyForce,                                                                       \
    (const TNewtonBody* body, float fluidDensity, float fluidLinearViscosity,                               \
     float fluidAngularViscosity, const float* gravity, NewtonBuoyancyPlaneCallback planeCallback,          \
     void* context))                                                                                        \
  /* Contacts and joints */                                                                                \
  X(void, NewtonMaterialSetContactElasticity, (const TNewtonMaterial* material, float restitution))         \
  X(void, NewtonMaterialSetContactSoftness, (const TNewtonMaterial* material, float softness))              \
  X(void, NewtonMaterialSetContactFrictionCoef,                                                             \
    (const TNewtonMaterial* material, float staticFriction, float kineticFriction, int index))             \
  X(void, NewtonMaterialGetContactPositionAndNormal,                                                        \
    (const TNewtonMaterial* material, float* position, float* normal))                                      \
  X(float, NewtonMaterialGetContactNormalSpeed, (const TNewtonMaterial* material))                          \
  X(void, NewtonMaterialGetContactForce, (const TNewtonMaterial* material, float* force))                   \
  X(int, NewtonMaterialGetContactFaceAttribute, (const TNewtonMaterial* material))                          \
  X(void*, NewtonContactJointGetFirstContact, (const TNewtonJoint* contactJoint))                           \
  X(void*, NewtonContactJointGetNextContact, (const TNewtonJoint* contactJoint, void* contact))             \
  X(void, NewtonContactJointRemoveContact, (const TNewtonJoint* contactJoint, void* contact))               \
  /* Every contact of the joint gets the elasticity, softness and friction that the */                      \
  /* per-contact setters would give it; with keep 0 each is then removed as well.   */                      \
  X(void, NewtonContactJointSetMaterials,                                                                   \
    (const TNewtonJoint* contactJoint, float elasticity, float softness, float staticFriction,              \
     float kineticFriction, int keep))                                                                      \
  X(TNewtonMaterial*, NewtonContactGetMaterial, (const void* contact))                                      \
  X(TNewtonBody*, NewtonJointGetBody0, (const TNewtonJoint* joint))                                         \
  X(TNewtonBody*, NewtonJointGetBody1, (const TNewtonJoint* joint))                                         \
  X(TNewtonJoint*, NewtonConstraintCreateCorkscrew,                                                         \
    (const TNewtonWorld* world, const float* pivot, const float* pin, const TNewtonBody* child,             \
     const TNewtonBody* parent))                                                                            \
  X(TNewtonJoint*, NewtonConstraintCreateUniversal,                                                         \
    (const TNewtonWorld* world, const float* pivot, const float* pin0, const float* pin1,                   \
     const TNewtonBody* child, const TNewtonBody* parent))                                                  \
  X(TNewtonJoint*, NewtonConstraintCreateUserJoint,                                                         \
    (const TNewtonWorld* world, int maxDOF, NewtonUserJointSubmitCallback submit,                           \
     NewtonUserJointInfoCallback getInfo, const TNewtonBody* child, const TNewtonBody* parent))              \
  X(void, NewtonUserJointAddLinearRow,                                                                      \
    (const TNewtonJoint* joint, const float* pivot0, const float* pivot1, const float* direction))         \
  X(void, NewtonUserJointSetRowStiffness, (const TNewtonJoint* joint, float stiffness))                     \
  X(void, NewtonJointSetUserData, (const TNewtonJoint* joint, void* userData))                               \
  X(void*, NewtonJointGetUserData, (const TNewtonJoint* joint))                                             \
  X(void, NewtonJointSetCollisionState, (const TNewtonJoint* joint, int state))                             \
  X(void, NewtonDestroyJoint, (const TNewtonWorld* world, const TNewtonJoint* joint))
// clang-format on

// The joint library's entry points that the engine calls. A frame is 16 floats in world
// space whose first row (i) is the joint's pin and whose translation is the pivot; the
// parent may be null for a joint to the world. Angles in radians.
// - Ball and socket: the child's pivot stays on the parent's; the cone limits the swing of
//   the pin, the twist the rotation about it (min..max).
// - Hinge: rotation about the pin only; limits in radians when enabled.
// - Slider: translation along the pin only, no rotation; distance limits when enabled.
// clang-format off
#define GH_JOINT_LIBRARY_ENTRY_POINTS(X)                                                                    \
  X(TNewtonJoint*, CreateCustomBallAndSocket,                                                               \
    (const float* frame, const TNewtonBody* child, const TNewtonBody* parent))                              \
  X(void, BallAndSocketSetConeAngle, (TNewtonJoint * joint, float angle))                                   \
  X(void, BallAndSocketSetTwistAngle, (TNewtonJoint * joint, float minAngle, float maxAngle))               \
  X(TNewtonJoint*, CreateCustomHinge, (const float* frame, const TNewtonBody* child, const TNewtonBody* parent)) \
  X(void, HingeEnableLimits, (TNewtonJoint * joint, int state))                                             \
  X(void, HingeSetLimis, (TNewtonJoint * joint, float minAngle, float maxAngle))                            \
  X(TNewtonJoint*, CreateCustomSlider, (const float* frame, const TNewtonBody* child, const TNewtonBody* parent)) \
  X(void, SliderEnableLimits, (TNewtonJoint * joint, int state))                                            \
  X(void, SliderSetLimis, (TNewtonJoint * joint, float minDistance, float maxDistance))                     \
  X(void, CustomDestroyJoint, (TNewtonJoint * joint))
// clang-format on
