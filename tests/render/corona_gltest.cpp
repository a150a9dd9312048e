// Coronas on a real GL context: their per-camera fades driven by queries whose answers
// the test gives, the occlusion switch forced on and restored, distance, hiding, freeing
// and copying, and the sprite's pixels.
#include <GL/glew.h>
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <vector>

#include "assets/material.h"
#include "assets/material_commands.h"
#include "foundation/engine_globals.h"
#include "render/corona.h"
#include "render/render_answers.h"
#include "tests/render/render_scene_support.h"
#include "tests/support/boundaries.h"

namespace gh {
namespace {

// Every query the corona issues answers at once with this many samples.
int answerSamples = 1;

// The real renderer, but queries that answer as the test says, drawn without a shader.
struct AnsweredQueries : RenderAnswers {
  Ref<OcclusionQuery> NewQuery() override {
    Ref<test::FakeQuery> q = New<test::FakeQuery>();
    q->available = 1;
    q->result = answerSamples;
    return q;
  }
  void UseQueryShader(bool) override {}
};

class CoronaGL : public test::RenderSceneGL {
protected:
  void SetUp() override {
    test::RenderSceneGL::SetUp();
    use.emplace(answers);
    answerSamples = 1;
    occlusioncullingenabled = 1;
  }
  void TearDown() override {
    use.reset();
    occlusioncullingenabled = 1;
    test::RenderSceneGL::TearDown();
  }
  // A query answered once issued: the newest query is re-read on the next render.
  void AnswerNewest(TCorona& c, int samples) {
    if (auto* q = DownCast<test::FakeQuery>(c.GetQuery(camera.get(), 0))) {
      q->available = 1;
      q->result = samples;
    }
  }
  Ref<TCorona> At(float z) {
    Ref<TCorona> c = CreateCorona(nullptr);
    c->SetPositionf(0, 0, z, 1);
    return c;
  }
  AnsweredQueries answers;
  std::optional<test::UseAnswers<RenderBoundary>> use;
};

TEST_F(CoronaGL, ACoronaInViewFadesInOverSevenRendersAndOutWhenHidden) {
  Ref<TCorona> c = At(10);
  // The first render only issues the first query.
  EXPECT_EQ(c->Update(camera.get()), 0.0f);
  ASSERT_TRUE(c->FindCameraLink(camera.get()));
  std::vector<float> alphas;
  for (int render = 0; render < 8; ++render) alphas.push_back(c->Update(camera.get()));
  EXPECT_NEAR(alphas[0], 0.15f, 1e-5f);
  EXPECT_NEAR(alphas[5], 0.9f, 1e-5f);
  EXPECT_EQ(alphas[6], 1.0f);
  EXPECT_EQ(alphas[7], 1.0f);
  EXPECT_EQ(c->visible, 1);

  // Hidden behind something: the answers are 0 and it fades out as fast.
  answerSamples = 0;
  AnswerNewest(*c, 0);
  float a = 1;
  for (int render = 0; render < 7; ++render) a = c->Update(camera.get());
  EXPECT_EQ(a, 0.0f);
  EXPECT_EQ(c->visible, 0);
}

TEST_F(CoronaGL, CoronasAreQueriedWithOcclusionCullingOffAndTheSwitchStaysOff) {
  Ref<TCorona> c = At(10);
  occlusioncullingenabled = 0;
  for (int render = 0; render < 4; ++render) {
    c->Update(camera.get());
    EXPECT_EQ(occlusioncullingenabled, 0);
  }
  EXPECT_NEAR(c->FindCameraLink(camera.get())->a, 0.45f, 1e-5f);
  ASSERT_TRUE(c->GetQuery(camera.get(), 0));
  // A pending newest query falls back to the answer before it.
  auto* pending = DownCast<test::FakeQuery>(c->GetQuery(camera.get(), 0));
  pending->available = 0;
  c->Update(camera.get());
  EXPECT_EQ(c->visible, 1);
  EXPECT_EQ(c->GetQuery(camera.get(), 0), pending) << "no second query while one is pending";
}

TEST_F(CoronaGL, DistanceDimsTheCoronaAndPastTheFarViewDistanceItFades) {
  Ref<TCorona> near = At(10), ninety = At(90), far = At(100);
  for (int render = 0; render < 8; ++render) {
    near->Update(camera.get());
    ninety->Update(camera.get());
    far->Update(camera.get());
  }
  EXPECT_EQ(near->Update(camera.get()), 1.0f);
  EXPECT_NEAR(ninety->Update(camera.get()), 0.4f, 1e-5f);
  EXPECT_EQ(far->Update(camera.get()), 0.0f);
  EXPECT_FALSE(far->GetQuery(camera.get(), 0)) << "never queried";
  EXPECT_EQ(far->FindCameraLink(camera.get())->a, 0.0f);
  // Coming nearer, it fades in from there.
  far->SetPositionf(0, 0, 20, 1);
  far->Update(camera.get());
  far->Update(camera.get());
  EXPECT_NEAR(far->Update(camera.get()), 0.3f, 1e-5f);
}

TEST_F(CoronaGL, HidingRestartsTheFadeAndFreeingDropsTheLinks) {
  Ref<TCorona> c = At(10);
  Ref<test::ViewCamera> other = New<test::ViewCamera>();
  for (int render = 0; render < 9; ++render) {
    c->Update(camera.get());
    c->Update(other.get());
  }
  EXPECT_EQ(c->CountCameraLinks(), 2);
  c->Hide();
  c->Show();
  EXPECT_EQ(c->FindCameraLink(camera.get())->a, 0.0f);
  EXPECT_EQ(c->FindCameraLink(other.get())->a, 0.0f);
  // Showing drops the queries too: the first render asks again.
  EXPECT_EQ(c->Update(camera.get()), 0.0f);
  EXPECT_NEAR(c->Update(camera.get()), 0.15f, 1e-5f);

  // A camera's Free makes every corona forget it.
  ForgetCoronaCamera(world.get(), other.get());
  EXPECT_EQ(c->CountCameraLinks(), 1);
  EXPECT_FALSE(c->FindCameraLink(other.get()));
  c->Free();
  EXPECT_EQ(c->CountCameraLinks(), 0);
  EXPECT_FALSE(world->coronas->Contains(c.get()));
  EXPECT_EQ(c->Render(camera.get()), 0) << "a corona freed while queued is skipped";
}

TEST_F(CoronaGL, RadiiSetTheBoundsAndCopiesKeepTheDefaultRadii) {
  Ref<TCorona> c = At(10);
  EXPECT_EQ(c->GetClass(), kClassCorona);
  EXPECT_TRUE(world->coronas->Contains(c.get()));
  EXPECT_TRUE(world->root->coronas->Contains(c.get()));
  EXPECT_EQ(SetCoronaRadius(c.get(), 2, -1), 0);
  EXPECT_EQ(c->radius2, 2.0f);
  AABBf b = c->aabb->Value();
  EXPECT_EQ(b.z0, 8.0f);
  EXPECT_EQ(b.z1, 12.0f);
  EXPECT_EQ(b.radius, 2.0f);
  SetCoronaRadius(c.get(), 3, 0);
  EXPECT_EQ(c->aabb->Value().x1, 3.0f);
  c->Update(camera.get());
  EXPECT_NEAR(c->radius, 3.0f * 0.9f, 1e-5f) << "at distance 10 of 100";
  SetCoronaRadius(c.get(), std::numeric_limits<float>::quiet_NaN(), 1);
  EXPECT_EQ(c->radius1, 3.0f);

  Ref<TEntity> copied = c->Copy(0);
  auto* copy = DownCast<TCorona>(copied.get());
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->radius, c->radius);
  EXPECT_EQ(copy->radius1, 0.5f);
  EXPECT_EQ(copy->radius2, 0.5f);
  EXPECT_EQ(copy->viewDistance2, 100.0f);
}

TEST_F(CoronaGL, TheSpriteGlowsInTheEntityAndMaterialColoursTimesItsFade) {
  Ref<TCorona> c = At(10);
  SetCoronaRadius(c.get(), 3, -1);
  c->SetColorf(1, 1, 0, 1, 0);
  for (int render = 0; render < 8; ++render) c->Update(camera.get());
  BeginView();
  c->Render(camera.get());
  test::Image full = Read();
  EXPECT_GT(full.at(32, 32)[0], 200);
  EXPECT_GT(full.at(32, 32)[1], 200);
  EXPECT_EQ(full.at(32, 32)[2], 0);
  EXPECT_EQ(full.at(2, 2)[0], 0) << "nothing outside the glow";
  // Brightest at the centre.
  EXPECT_GT(full.at(32, 32)[0], full.at(38, 32)[0]);

  // A material colour multiplies in; the fade shows without blending too.
  Ref<TMaterial> m = CreateMaterial();
  const float blue[4] = {0, 0, 1, 0.5f};
  m->SetColor(blue);
  c->Paint(m.get(), 0);
  c->SetColorf(1, 1, 1, 1, 0);
  BeginView();
  c->Render(camera.get());
  test::Image tinted = Read();
  EXPECT_EQ(tinted.at(32, 32)[0], 0);
  EXPECT_NEAR(tinted.at(32, 32)[2], full.at(32, 32)[0] / 2, 12);
  EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

}  // namespace
}  // namespace gh
