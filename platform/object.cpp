#include "platform/object.h"

#include <cstdio>
#include <map>

#include "platform/text.h"

namespace gh {

namespace {

struct Collector {
  int suspended = 0;
  bool automatic = true;
  bool collecting = false;
};

Collector& collector() {
  static Collector c;  // plain data, nothing to destroy: objects may be released during exit
  return c;
}

constexpr int kAutomaticThreshold = 4096;

}  // namespace

// Objects waiting for collection, in the order their counts reached zero, linked
// through their own nextQueued_.
struct CollectionQueue {
  static inline Object* head = nullptr;
  static inline Object* tail = nullptr;
  static inline int count = 0;

  static void Push(Object* o) noexcept {
    o->nextQueued_ = nullptr;
    if (tail)
      tail->nextQueued_ = o;
    else
      head = o;
    tail = o;
    ++count;
  }
  static Object* Pop() noexcept {
    Object* o = head;
    if (!o) return nullptr;
    head = o->nextQueued_;
    if (!head) tail = nullptr;
    o->nextQueued_ = nullptr;
    --count;
    return o;
  }
  static void Remove(Object* o) noexcept {
    Object* before = nullptr;
    for (Object* at = head; at; before = at, at = at->nextQueued_) {
      if (at != o) continue;
      (before ? before->nextQueued_ : head) = o->nextQueued_;
      if (tail == o) tail = before;
      o->nextQueued_ = nullptr;
      --count;
      return;
    }
  }
};

void RuntimeError(const std::string& message) { throw EngineError(message); }

void EndProgramError(const std::string& message) { throw ProgramEndError(message); }

void ThrowBadArgument(const char* function, int position, const char* expectedClass) {
  ScriptInputError(std::string(function) + ": argument " + std::to_string(position) + " is not a " + expectedClass +
                   ".");
}

void ScriptInputError(const std::string& message) { throw ScriptError(message); }

void ThrowNullAccess() { RuntimeError("Attempt to access field or method of Null object"); }

const ClassInfo* Object::StaticClass() {
  static const ClassInfo info = ClassInfo::Make<Object>("Object", nullptr);
  return &info;
}

// An object whose constructor failed after a handle to it came and went is destroyed
// while it waits in the queue (a collection clears the flag before deleting): it leaves.
Object::~Object() {
  if (queued_) CollectionQueue::Remove(this);
}

std::string Object::ToString() {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%p", static_cast<void*>(this));
  return buf;
}

int Object::Compare(Object* other) {
  // Ordered by address; a plain difference would be truncated to int.
  auto a = reinterpret_cast<std::uintptr_t>(this);
  auto b = reinterpret_cast<std::uintptr_t>(other);
  return a < b ? -1 : (a > b ? 1 : 0);
}

Object* Object::SendMessage(Object*, Object*) { return nullptr; }

void Object::Release() noexcept {
  if (--refs_ == 0 && !queued_) {
    queued_ = true;
    CollectionQueue::Push(this);
  }
}

void GCCollect() {
  Collector& c = collector();
  if (c.suspended > 0 || c.collecting) return;
  c.collecting = true;
  // Destruction may release more objects; they join the queue behind the ones waiting
  // and are handled here too, in the order they came.
  while (Object* o = CollectionQueue::Pop()) {
    o->queued_ = false;
    if (o->refs_ == 0) delete o;
  }
  c.collecting = false;
}

void GCSuspend() { ++collector().suspended; }
void GCResume() {
  if (collector().suspended > 0) --collector().suspended;
}
bool GCSuspended() { return collector().suspended > 0; }
int GCPending() { return CollectionQueue::count; }
void GCSetAutomatic(bool on) { collector().automatic = on; }

void GCSafePoint() {
  Collector& c = collector();
  if (c.automatic && CollectionQueue::count >= kAutomaticThreshold) GCCollect();
}

namespace {
std::map<std::string, const ClassInfo*, CaseInsensitiveLess>& classRegistry() {
  static auto* r = new std::map<std::string, const ClassInfo*, CaseInsensitiveLess>();
  return *r;
}
}  // namespace

void RegisterClass(const ClassInfo* info) { classRegistry().emplace(info->name, info); }

const ClassInfo* ClassForName(const std::string& name) {
  auto& r = classRegistry();
  auto it = r.find(name);
  return it == r.end() ? nullptr : it->second;
}

}  // namespace gh
