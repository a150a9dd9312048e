#pragma once
// Stand-ins for the entities that travel, until character controllers and models land
// in their subsystems: bodies that report the class codes of a controller and a model
// and carry what their records hold. Installed through NetworkEntityKinds().
#include <string>

#include "net/entity_records.h"
#include "physics/body.h"

namespace gh::test {

class FakeController : public TBody {
  GH_OBJECT(FakeController, TBody)

public:
  float height = 1.8f, radius = 0.4f;
  int awake = 0;  // what Active reports: a body the physics keeps moving
  int GetClass() override { return kNetClassController; }
  int Active() override { return awake; }
};

class FakeModel : public TBody {
  GH_OBJECT(FakeModel, TBody)

public:
  std::string file;
  int GetClass() override { return kNetClassModel; }
};

// Models load from "abstract::" paths; the fake takes the file name from the path.
inline void InstallFakeEntityKinds() {
  NetEntityKinds& kinds = NetworkEntityKinds();
  kinds.modelfile = [](TEntity* e) { return static_cast<FakeModel*>(e)->file; };
  kinds.loadmodel = [](const std::string& path) -> Ref<TEntity> {
    Ref<FakeModel> m = New<FakeModel>();
    m->file = path.substr(path.find("::") + 2);
    return m;
  };
  kinds.controllersize = [](TEntity* e, float& height, float& radius) {
    auto* c = static_cast<FakeController*>(e);
    height = c->height;
    radius = c->radius;
    return true;
  };
  kinds.createcontroller = [](float height, float radius, float, float, float) -> Ref<TEntity> {
    Ref<FakeController> c = New<FakeController>();
    c->height = height;
    c->radius = radius;
    return c;
  };
}

inline void RemoveFakeEntityKinds() { NetworkEntityKinds() = NetEntityKinds(); }

}  // namespace gh::test
