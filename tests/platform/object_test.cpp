#include "platform/object.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <new>
#include <stdexcept>

namespace gh {
namespace {

int destroyed = 0;

class Probe : public Object {
  GH_OBJECT(Probe, Object)
public:
  ~Probe() override { ++destroyed; }
  Ref<Object> held;
};

class SubProbe : public Probe {
  GH_OBJECT(SubProbe, Probe)
};

class ObjectTest : public ::testing::Test {
protected:
  void SetUp() override {
    GCCollect();
    destroyed = 0;
  }
};

TEST_F(ObjectTest, LastReleaseQueuesAndCollectFrees) {
  Probe* raw;
  {
    Ref<Probe> p = New<Probe>();
    raw = p.get();
    EXPECT_EQ(raw->RefCount(), 1);
  }
  EXPECT_EQ(destroyed, 0) << "freed before the collection";
  EXPECT_EQ(GCPending(), 1);
  GCCollect();
  EXPECT_EQ(destroyed, 1);
  EXPECT_EQ(GCPending(), 0);
}

TEST_F(ObjectTest, RevivedObjectSurvivesCollection) {
  Probe* raw;
  { raw = New<Probe>().get(); }
  Ref<Probe> again(raw);  // taken back before the collection
  GCCollect();
  EXPECT_EQ(destroyed, 0);
  again = nullptr;
  GCCollect();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectTest, ChainReleasedByDestructionIsCollectedInOneRun) {
  {
    Ref<Probe> a = New<Probe>();
    a->held = New<Probe>();
    static_cast<Probe*>(a->held.get())->held = New<Probe>();
  }
  GCCollect();
  EXPECT_EQ(destroyed, 3);
}

// A constructor that hands itself around (the count goes up and back to 0, which
// queues it) and then fails: the object is gone before any collection, so it must
// leave the queue; a collection that met it would read freed memory.
class FailingProbe : public Probe {
  GH_OBJECT(FailingProbe, Probe)
public:
  FailingProbe() {
    { Ref<FailingProbe> self(this); }
    throw std::runtime_error("constructor failed");
  }
};

TEST_F(ObjectTest, ObjectWhoseConstructorFailsLeavesTheQueue) {
  Ref<Probe> other = New<Probe>();
  other = nullptr;  // waiting before the failed one
  EXPECT_THROW(New<FailingProbe>(), std::runtime_error);
  EXPECT_EQ(destroyed, 1) << "the failed object's Probe part is destroyed at once";
  EXPECT_EQ(GCPending(), 1) << "only the other object waits";
  GCCollect();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(GCPending(), 0);
}

// The same failure inside a collection (a destructor the collection runs makes the
// object): the collection walks its queue by index, so the object's place is emptied,
// and the collection never reaches into the memory the object had. That memory stays
// here, filled with ones once the object is gone, so a touch shows.
class FailingInStorage : public Object {
  GH_OBJECT(FailingInStorage, Object)
public:
  static constexpr size_t kRoom = 256;
  alignas(std::max_align_t) static inline unsigned char storage[kRoom];
  static void* operator new(size_t size) {
    if (size > kRoom) throw std::bad_alloc();
    return storage;
  }
  static void operator delete(void* p) { std::memset(p, 0xFF, kRoom); }
  FailingInStorage() {
    { Ref<FailingInStorage> self(this); }
    throw std::runtime_error("constructor failed");
  }
};

class MakesAFailingObject : public Probe {
  GH_OBJECT(MakesAFailingObject, Probe)
public:
  ~MakesAFailingObject() override {
    try {
      New<FailingInStorage>();
    } catch (const std::runtime_error&) {
    }
  }
};

TEST_F(ObjectTest, ObjectWhoseConstructorFailsDuringACollectionLeavesTheQueue) {
  { New<MakesAFailingObject>(); }
  { New<Probe>(); }  // waits behind it
  GCCollect();
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(GCPending(), 0);
  for (unsigned char b : FailingInStorage::storage) ASSERT_EQ(b, 0xFF) << "the collection touched a destroyed object";
}

TEST_F(ObjectTest, SuspendedCollectionWaitsForResume) {
  { New<Probe>(); }
  GCSuspend();
  GCSuspend();
  GCCollect();
  GCResume();
  GCCollect();
  EXPECT_EQ(destroyed, 0);
  GCResume();
  GCCollect();
  EXPECT_EQ(destroyed, 1);
}

TEST_F(ObjectTest, ClassRecordsAndDowncast) {
  Ref<SubProbe> s = New<SubProbe>();
  Object* o = s.get();
  EXPECT_STREQ(o->Class()->name, "SubProbe");
  EXPECT_EQ(o->Class()->super, Probe::StaticClass());
  EXPECT_TRUE(o->IsA(Probe::StaticClass()));
  EXPECT_TRUE(o->IsA(Object::StaticClass()));
  EXPECT_EQ(DownCast<Probe>(o), s.get());
  Ref<Probe> p = New<Probe>();
  EXPECT_EQ(DownCast<SubProbe>(p.get()), nullptr);
  EXPECT_EQ(DownCast<Probe>(nullptr), nullptr);
  Ref<Object> made(SubProbe::StaticClass()->construct());
  EXPECT_STREQ(made->Class()->name, "SubProbe");
}

TEST_F(ObjectTest, NullHandleRaisesEngineError) {
  Ref<Probe> none;
  EXPECT_THROW(none->RefCount(), EngineError);
  try {
    none->RefCount();
  } catch (const EngineError& e) {
    EXPECT_STREQ(e.what(), "Attempt to access field or method of Null object");
  }
}

TEST_F(ObjectTest, RootOperations) {
  Ref<Probe> a = New<Probe>(), b = New<Probe>();
  EXPECT_EQ(a->Compare(a.get()), 0);
  EXPECT_EQ(a->Compare(b.get()), -b->Compare(a.get()));
  EXPECT_NE(a->Compare(b.get()), 0);
  EXPECT_EQ(a->SendMessage(nullptr, nullptr), nullptr);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(a.get()));
  EXPECT_EQ(a->ToString(), buf);
}

TEST_F(ObjectTest, ClassForNameIgnoresCase) {
  RegisterClass(Probe::StaticClass());
  EXPECT_EQ(ClassForName("pRoBe"), Probe::StaticClass());
  EXPECT_EQ(ClassForName("nothing"), nullptr);
}

}  // namespace
}  // namespace gh
