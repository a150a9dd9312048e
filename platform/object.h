#pragma once
// The root of every engine class: an intrusive reference count, a class record and the
// three root operations (ToString, Compare, SendMessage) that scripts see on every object.
//
// Lifetime. An object is owned through Ref<T> handles; create it with New<T>(...) (on
// the heap). When the last handle goes, the object is not destroyed at once but queued;
// GCCollect() destroys the queued objects whose count is still zero, and the objects
// their destruction releases. A raw pointer stays valid until the next collection.
//
// Where collection runs: at the end of every world update and at every buffer flip
// (GCSafePoint: once enough objects wait), and wherever C++ calls GCCollect. Never
// during a physics step: the world suspends it while the library calls back.
//
// Any script call may collect: a script can update a world or flip. So code that runs
// a script (a hook, a callback, DoString, Invoke) or updates a world holds a Ref, not a
// raw pointer, to every object it still uses after the call, its own new objects too.
// An object handed to Lua is held by its userdata until Lua's own collector finalises
// the userdata; the object is then queued like any other.
//
// Cycles that only Free breaks: a world and its entities (the world's lists hold them,
// each holds its world), a parent and its children, an object and the list links that
// hold it (TLink values), octree nodes and the entities placed in them, groups and
// their members, and an entity and Lua data it keeps that refers back to it. Dropping
// the last outside handle frees none of these; FreeEntity, FreeWorld, ClearWorld and
// the group and octree Free calls take them apart. Plain objects (vectors, matrices,
// lists nobody links back to) need no Free.
#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/engine_error.h"

namespace gh {

class Object;

// One record per engine class. Identity of the record is identity of the class.
struct ClassInfo {
  const char* name;        // engine name, e.g. "TEntity"
  const ClassInfo* super;  // nullptr only for Object
  int depth;               // 0 for Object
  Object* (*construct)();  // default construction, or nullptr when abstract/not default-constructible
  // Filled by the script binding when the class is exposed; the platform never reads them.
  mutable std::string scriptName;  // the name scripts know the class by ("Vec3" for TVec3)
  mutable void* bindingData = nullptr;

  bool IsA(const ClassInfo* other) const {
    const ClassInfo* c = this;
    while (c && c->depth > other->depth) c = c->super;
    return c == other;
  }

  template <class T>
  static ClassInfo Make(const char* name, const ClassInfo* super) {
    ClassInfo info{name, super, super ? super->depth + 1 : 0, nullptr, name};
    if constexpr (std::is_default_constructible_v<T> && !std::is_abstract_v<T>) {
      info.construct = []() -> Object* { return new T(); };
    }
    return info;
  }
};

// Declares the class record of T inside its body: GH_OBJECT(TEntity, Object).
#define GH_OBJECT(T, Base) \
public: \
  using Super = Base; \
  static const ::gh::ClassInfo* StaticClass() { \
    static const ::gh::ClassInfo info = ::gh::ClassInfo::Make<T>(#T, Base::StaticClass()); \
    return &info; \
  } \
  const ::gh::ClassInfo* Class() const override { return StaticClass(); } \
\
private:

class Object {
public:
  Object() = default;
  Object(const Object&) {}  // a copy is a new object: its own count, queue place and slot
  // The count stays with the object; nothing is copied, so assigning to itself is harmless.
  Object& operator=(const Object&) { return *this; }  // NOLINT(bugprone-unhandled-self-assignment)
  virtual ~Object();

  static const ClassInfo* StaticClass();
  virtual const ClassInfo* Class() const { return StaticClass(); }

  // Root operations. ToString gives the address ("%p"); Compare orders by address.
  virtual std::string ToString();
  virtual int Compare(Object* other);
  virtual Object* SendMessage(Object* message, Object* context);

  // The script binding's number for the object while it has userdata in Lua states (0
  // while it has none): each state finds the object's one userdata under it.
  uint32_t BindingSlot() const noexcept { return slot_; }
  void SetBindingSlot(uint32_t slot) noexcept { slot_ = slot & kMaxBindingSlot; }
  static constexpr uint32_t kMaxBindingSlot = 0x7FFFFFFF;

  void Retain() noexcept { ++refs_; }
  void Release() noexcept;
  int RefCount() const noexcept { return refs_; }

  bool IsA(const ClassInfo* c) const { return Class()->IsA(c); }

private:
  friend void GCCollect();
  friend struct CollectionQueue;
  int refs_ = 0;
  uint32_t queued_ : 1 = false;
  uint32_t slot_ : 31 = 0;
  // The collection queue runs through the objects themselves, so that releasing the
  // last handle (often from a destructor, or while memory is exhausted) never allocates.
  Object* nextQueued_ = nullptr;
};

// Destroys every queued object whose count is zero, including the ones that their
// destruction releases. Does nothing while collection is suspended.
void GCCollect();
// Suspends and resumes collection; calls nest.
void GCSuspend();
void GCResume();
bool GCSuspended();
// Number of objects waiting for the next collection.
int GCPending();
// Collects when automatic collection is on and enough objects are waiting. Called at
// the safe points (the end of a world update, the buffer flip) so that scripts that
// never collect stay bounded.
void GCSafePoint();
void GCSetAutomatic(bool on);

// Typed check: the object when it is of class T (or derives from it), else nullptr.
template <class T>
T* DownCast(Object* o) {
  return (o && o->Class()->IsA(T::StaticClass())) ? static_cast<T*>(o) : nullptr;
}

[[noreturn]] void ThrowNullAccess();

// Counted handle. Reaching through a Null handle raises the engine's runtime error.
template <class T>
class Ref {
public:
  Ref() noexcept = default;
  Ref(std::nullptr_t) noexcept {}
  Ref(T* p) noexcept : p_(p) {
    if (p_) p_->Retain();
  }
  Ref(const Ref& o) noexcept : p_(o.p_) {
    if (p_) p_->Retain();
  }
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) noexcept : p_(o.get()) {
    if (p_) p_->Retain();
  }
  ~Ref() {
    if (p_) p_->Release();
  }

  // Self-assignment is safe: reset retains the new pointer before it releases the old one,
  // so the count never reaches zero on the way.
  Ref& operator=(const Ref& o) noexcept {  // NOLINT(bugprone-unhandled-self-assignment)
    reset(o.p_);
    return *this;
  }
  Ref& operator=(Ref&& o) noexcept {
    if (this != &o) {
      T* old = p_;
      p_ = o.p_;
      o.p_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  Ref& operator=(T* p) noexcept {
    reset(p);
    return *this;
  }

  void reset(T* p = nullptr) noexcept {
    if (p) p->Retain();
    T* old = p_;
    p_ = p;
    if (old) old->Release();
  }

  T* get() const noexcept { return p_; }
  T* operator->() const {
    if (!p_) ThrowNullAccess();
    return p_;
  }
  T& operator*() const {
    if (!p_) ThrowNullAccess();
    return *p_;
  }
  explicit operator bool() const noexcept { return p_ != nullptr; }
  bool IsNull() const noexcept { return p_ == nullptr; }

  friend bool operator==(const Ref& a, const Ref& b) noexcept { return a.p_ == b.p_; }
  friend bool operator==(const Ref& a, const T* b) noexcept { return a.p_ == b; }
  friend bool operator==(const Ref& a, std::nullptr_t) noexcept { return a.p_ == nullptr; }

private:
  T* p_ = nullptr;
};

template <class T, class... Args>
Ref<T> New(Args&&... args) {
  return Ref<T>(new T(std::forward<Args>(args)...));
}

// Registry of class records by name, for lookups such as ForName (case-insensitive).
void RegisterClass(const ClassInfo* info);
const ClassInfo* ClassForName(const std::string& name);

}  // namespace gh
