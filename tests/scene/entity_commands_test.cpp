// The entity commands: forwarding, copies of fields, and refusing Null or freed
// entities with the runtime error instead of touching them.
#include "scene/entity_commands.h"

#include <functional>
#include <string>

#include "scene/group_commands.h"
#include "tests/scene/scene_fixtures.h"

namespace gh::test {
namespace {

using EntityCommands = SceneTest;

// Checks that each command forwards to the entity it is given, and that the getters for position
// and matrix return separate objects, not the entity's own fields.
TEST_F(EntityCommands, ForwardAndReturnCopies) {
  Ref<TPivot> parent = CreatePivot(nullptr);
  Ref<TPivot> e = CreatePivot(parent.get());
  EXPECT_EQ(GetParent(e.get()), parent.get());
  EXPECT_EQ(e->GetKey("class", ""), "Pivot");
  EXPECT_FALSE(e->group);

  Ref<TVec3> p = New<TVec3>(Vec3f{1.0f, 2.0f, 3.0f});
  PositionEntity(e.get(), p.get(), 0);
  Ref<TVec3> got = EntityPosition(e.get(), 0);
  // EntityPosition gives a new TVec3 that holds the entity's position, not the position object
  // itself.
  EXPECT_NE(got.get(), e->position.get());
  EXPECT_EQ(got->Value(), (Vec3f{1, 2, 3}));
  Ref<TMat4> m = GetEntityMatrix(e.get());
  EXPECT_NE(m.get(), e->mat.get());
  Ref<TQuat> q = EntityQuat(e.get());
  EXPECT_EQ(q->Value(), e->quaternion);

  EntityType(e.get(), 5, 0);
  EXPECT_EQ(GetEntityType(e.get()), 5);
  // The class comes from the kind of entity created: a pivot answers kClassPivot.
  EXPECT_EQ(GetEntityClass(e.get()), kClassPivot);
  SetEntityUserData(e.get(), parent.get());
  EXPECT_EQ(GetEntityUserData(e.get()), parent.get());
  Ref<TGroup> g = CreateGroup(nullptr);
  SetEntityGroup(e.get(), g.get());
  EXPECT_EQ(GetEntityGroup(e.get()), g.get());
  // Joining a group also enters the entity in that group's pivots list; as the only member it is
  // also the first.
  EXPECT_EQ(g->pivots->First(), e.get());

  EXPECT_EQ(EntityExists(e.get()), 1);
  // After FreeEntity the same pointer reads as not existing, and a null pointer also answers 0
  // without raising.
  FreeEntity(e.get());
  EXPECT_EQ(EntityExists(e.get()), 0);
  EXPECT_EQ(EntityExists(nullptr), 0);
}

// Each call passes null for an entity or for a value the command needs. Every one must raise
// ScriptError before it does anything.
TEST_F(EntityCommands, NullArgumentsRaiseTheRuntimeError) {
  Ref<TPivot> e = CreatePivot(nullptr);
  Ref<TVec3> v = New<TVec3>();
  const std::function<void()> calls[] = {
      [] { FreeEntity(nullptr); },
      [&] { PositionEntity(nullptr, v.get(), 0); },
      [&] { PositionEntity(e.get(), nullptr, 0); },
      [&] { RotateEntity(e.get(), nullptr, 1); },
      [&] { TurnEntity(e.get(), nullptr, 1); },
      [&] { MoveEntity(e.get(), nullptr, 1); },
      [&] { PointEntity(e.get(), nullptr, 3, 1, 0); },
      [&] { SetEntityMatrix(e.get(), nullptr); },
      [&] { EntityColor(e.get(), nullptr); },
      [] { EntityDistance(nullptr, nullptr); },
      [] { GetChild(nullptr, 1); },
      [] { CopyEntityKeys(nullptr, nullptr); },
      [&] { e->EmitSound(nullptr, 1, 1, 0); },
      [&] { e->SetWorld(nullptr); },
      [] { FreeGroup(nullptr); },
  };
  // The check on the matrix below holds only if no earlier call moved e before raising.
  for (const auto& call : calls) EXPECT_THROW(call(), ScriptError);
  // Nothing was changed on the way.
  EXPECT_EQ(e->Matrix(), Mat4f::Identity());
}

// The position and the hidden state are set before Free so the reads at the end can show that the
// refused calls changed nothing.
TEST_F(EntityCommands, FreedEntitiesRefuseWhatReachesTheirWorld) {
  Ref<TPivot> e = CreatePivot(nullptr);
  e->SetPositionf(1, 2, 3, 0);
  e->Hide();
  e->Free();
  Ref<TVec3> v = New<TVec3>(Vec3f{9.0f, 9.0f, 9.0f});
  // The lambda captures nothing, so the unary + turns it into a plain function pointer for
  // AsEntityCallback.
  auto f = [](TEntity*) { return 0; };
  const std::function<void()> calls[] = {
      [&] { PositionEntity(e.get(), v.get(), 0); },
      [&] { ScaleEntity(e.get(), v.get()); },
      [&] { TurnEntity(e.get(), v.get(), 0); },
      [&] { e->Show(); },
      [&] { e->SetCallback(AsEntityCallback(+f), kUpdateCallback); },
      [&] { e->SendMessage_("later", nullptr, 10); },
      [&] { e->SetViewDistance(3, 0); },
  };
  for (const auto& call : calls) EXPECT_THROW(call(), ScriptError);
  // The refused PositionEntity with (9, 9, 9) left the value set before Free.
  EXPECT_EQ(e->position->Value(), (Vec3f{1, 2, 3}));
  // Reading the position through the command is still allowed on a freed entity.
  EXPECT_EQ(EntityPosition(e.get(), 1)->Value(), (Vec3f{1, 2, 3}));
  // SetViewDistance(3, 0) was refused, so the default class 1 stays.
  EXPECT_EQ(e->viewdistance, 1);
}

}  // namespace
}  // namespace gh::test
