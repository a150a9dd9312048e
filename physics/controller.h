#pragma once
// TController: a walking character the engine moves itself, an upright cylinder whose
// origin is at its feet. A script feeds it once per frame (Update); before every physics
// step the world runs its solver (Update_): accelerate toward the asked walking velocity
// in the controller's yaw frame plus the velocity of the ground it stands on, jump and
// fall, snap the feet onto ground below (a sweep of its own shape from the step height
// down), move (a fast move cut at the first wall or ceiling that a sweep of its body
// meets, so that no step jumps over one), and push out of every nearby body along the
// contact normals, pushing dynamic bodies in turn; feet that leave the world's box stop
// at its edge. The step height, the slope limit, each body's step mode and the
// collision-type table decide what is ground. Crouching swaps in a shorter cylinder and
// stands up only when nothing is overhead.
//
// Its library body is massless: other bodies collide with it, the library never moves
// it. A controller with mass 0 does not move at all: give it a mass.
#include <array>

#include "math/vector.h"
#include "physics/body.h"

namespace gh {

class TPick;
class TShape;

class TController : public TBody {
  GH_OBJECT(TController, TBody)

public:
  // In the current world, first in its controllers, without a library body
  // (CreateController makes one).
  TController();
  ~TController() override;

  Ref<TLink> controllerlink;         // in world.controllers
  Vec3f velocity_;                   // world units per second
  int airborne = 0;                  // 1 while no walkable ground holds it
  std::array<Vec3f, 2> direction{};  // one push-out pass: the most negative and most positive push per axis
  float maxslope = 45;               // steepest walkable slope, degrees from horizontal
  float hardness = 1;                // factor of each pass's push-out
  int iterations = 1;                // push-out passes on the last physics step of an update
  float stepheight = 0.501f;         // how far above the feet the ground probe starts
  Vec3f prevposition;                // the translation before this step's move
  float height = 2, radius = 0.5f;
  float stepextra = 0.05f;  // how far below the feet the ground probe reaches
  Ref<TBody> groundbody;    // the body stood on in this step
  Vec3f collidedWithGroundPosition, groundvelocity;
  Vec3f moveinput;                  // x strafe, y pending jump, z move
  float maxacceleration = 0.5f;     // velocity change per second, per horizontal axis
  float angle = 0;                  // yaw in degrees of the current step
  int _isactive = 0;                // 1 when the last step moved or turned it
  Ref<TVec3> precollisionposition;  // the translation after the move, before the push-out
  Ref<TVec3> groundnormal;          // of the ground the snap found; Null for none
  int crouchcollisionoccured = 0;   // result of the last stand-up test
  float crouchheight = 0;
  int crouchmode = 0;  // 1 while crouched
  float newangle = 0;  // the yaw the last Update asked for

  // ---- Overrides ------------------------------------------------------------------------
  int FreeOne() override;
  int GetClass() override;
  // Stored in the entity's mass only: the library body stays massless.
  int SetMass(float mass) override;
  int Active() override;
  int SetVelocity(const float* v, int global) override;
  Ref<TVec3> GetVelocity(int global) override;
  int SetWorld(TWorld* world) override;

  // ---- Script input -------------------------------------------------------------------------
  // Takes effect at the next physics steps. Jumps wait for the next step and the larger
  // of two pending ones wins; move and strafe stay until the next Update. A number that
  // is not finite, a speed beyond kLargestSpeed or an acceleration below 0 is a script
  // error and changes nothing; iterations are kept to 0..100.
  virtual int Update(float angle, float move, float strafe, float jump, float maxaccel, int iterations, int crouch);
  virtual int IsCrouched();
  virtual int IsAirborne();
  // Crouches (mode not 0) or stands up when nothing is overhead.
  virtual int Crouch(int mode);

  // ---- The solver ---------------------------------------------------------------------------
  // One physics step; last is 1 on the update's last step (which runs every push-out
  // iteration).
  virtual int Update_(int last);
  static int UpdateCallback(TEntity* entity);
  // current moved toward target by at most step.
  static float Inc(float target, float current, float step);
  virtual int AlignToGroundConvex();
  // The highest walkable ground hit by sweeping the collision from `from` down to `to`;
  // null for none. The pick is the controller's own, reused.
  virtual TPick* PickGround(const Vec3f& from, const Vec3f& to, TNewtonCollision* collision);
  virtual int UpdateCollision(TEntity* entity);
  virtual int UpdateCrouchCollision(TEntity* entity);
  // The ray variant of the ground snap (nothing in the engine calls it).
  virtual int AlignToGround();
  static Ref<TPick> PickGround2(const Vec3f& from, const Vec3f& to);

  // ---- Library callbacks --------------------------------------------------------------------
  static void NewtonBodyIterator(const TNewtonBody* body, void* userData);
  static void NewtonBodyCrouchIterator(const TNewtonBody* body, void* userData);
  static int NewtonWorldRayPrefilterCallback(const TNewtonBody* body, const TNewtonCollision* collision, void* data);
  static int NewtonBodyCollide(const TNewtonWorld* world, int maxSize, const TNewtonBody* body0,
                               const TNewtonBody* body1, float* contacts, float* normals, float* penetration);
  static int NewtonBodyCollideContinue(const TNewtonWorld* world, int maxSize, float timestep,
                                       const TNewtonBody* body0, const TNewtonBody* body1, float* timeOfImpact,
                                       float* contacts, float* normals, float* penetration);

  // Builds the library body anew from an upright cylinder with its base at the origin.
  int RebuildShape(float cylinderRadius, float cylinderHeight);

private:
  // The pair's collision response with the entity, or 0 where the iterators' filter
  // keeps it from touching the controller (none, the controller itself, hidden).
  int ResponseTo(TEntity* entity);
  // The push-out's share of one body that may touch the controller (`other`, the
  // entity's library body, with the pair's response, not 0): its contacts raise
  // collision events, push a body with mass and, unless the response is 2, add to this
  // pass's push.
  void PushOutOf(TEntity& entity, const TNewtonBody* other, int response);
  // The move this step takes from `feet`: a sweep of the controller's body above the
  // step height along `move` finds the walls and ceilings it runs into, and the move
  // goes no deeper into any than the push-out takes back, so that no step jumps over a
  // wall; what runs along a wall is kept. `move` itself when the push-out holds it: a
  // move shorter than half the radius is swept only when `startsInside` (the controller
  // began the step inside a wall, whose far side such a move may bring nearer).
  Vec3f SweepForWalls(const Vec3f& feet, const Vec3f& move, bool startsInside = false);
  // The walls and ceilings that the swept body meets along `move` from `from` (its
  // base), into wallHits; their count.
  int SweepWallHits(const Vec3f& from, const Vec3f& move);
  // The move this step takes from `feet` when it falls farther than the ground snap
  // reaches below the feet: the controller's body is swept down along it, as the snap
  // probes, and the feet stop on the walkable ground it meets (then no longer
  // airborne). `move` itself when it falls less, or meets no ground.
  Vec3f SweepFeet(const Vec3f& feet, const Vec3f& move);
  // The sweep's prefilter: what the push-out pass may be pushed out of (not a pair of
  // response 2, which gives events only).
  static int SweepPrefilter(const TNewtonBody* body, const TNewtonCollision* collision, void* data);

  Ref<TPick> groundpick_;    // PickGround's result, made once
  Ref<TVec3> groundnormal_;  // what groundnormal shows when ground was found
  // The cylinder that SweepForWalls casts, from the step height to the top, and the
  // radius and height it was made for: made anew only when these change (crouching).
  Ref<TShape> sweepshape_;
  float sweepradius_ = 0, sweepheight_ = 0;
  // What the step's move took the controller from where the step began, and whether the
  // push-out pass found it in a wall deeper than that move could have taken it, pushed
  // out along the move: the step began inside that wall, and the pass would take it out
  // through the far side.
  Vec3f stepmove_;
  bool startedinside_ = false;
};

// The controller whose step, stand-up test or probe is running; null otherwise.
extern TController* currentcontroller;

// A controller in the current world: the cylinder's height and radius, the step height
// (0.01 is added), the steepest walkable slope and the crouching height (height / 2
// when 0). Sizes must be finite, not below 0 (height and radius above 0) and at most
// kLargestLength; the slope any finite number.
Ref<TController> CreateController(float height, float radius, float stepheight, float maxslope,
                                  float crouchheight = 0);
int ControllerAirborne(TController* controller);
int ControllerCrouched(TController* controller);
int UpdateController(TController* controller, float angle, float move, float strafe, float jump, float maxaccel,
                     int iterations, int crouch);

// The vegetation's render mode, kept for the vegetation (nothing sets it).
extern int vegetationrendermode;
int SetVegetationRenderMode(int mode);

}  // namespace gh
