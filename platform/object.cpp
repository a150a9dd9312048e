#include "platform/object.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include "platform/text.h"

namespace gh {

namespace {

struct Collector {
  std::vector<Object*> queue;
  int suspended = 0;
  bool automatic = true;
  bool collecting = false;
};

Collector& collector() {
  static Collector* c = new Collector();  // never destroyed: objects may be released at exit
  return *c;
}

constexpr int kAutomaticThreshold = 4096;

}  // namespace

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
  if (!queued_) return;
  Collector& c = collector();
  auto it = std::find(c.queue.begin(), c.queue.end(), this);
  if (it == c.queue.end()) return;
  // A running collection walks the queue by index: leave a gap for it to step over.
  if (c.collecting) {
    *it = nullptr;
  } else {
    c.queue.erase(it);
  }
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
    collector().queue.push_back(this);
  }
}

void GCCollect() {
  Collector& c = collector();
  if (c.suspended > 0 || c.collecting) return;
  c.collecting = true;
  // Destruction may release more objects; they join the queue behind the ones waiting
  // and are handled here too, in the order they came. The queue keeps its capacity.
  for (size_t i = 0; i < c.queue.size(); ++i) {  // NOLINT(modernize-loop-convert): the queue grows
    Object* o = c.queue[i];
    if (!o) continue;  // destroyed while it waited
    o->queued_ = false;
    if (o->refs_ == 0) delete o;
  }
  c.queue.clear();
  c.collecting = false;
}

void GCSuspend() { ++collector().suspended; }
void GCResume() {
  if (collector().suspended > 0) --collector().suspended;
}
bool GCSuspended() { return collector().suspended > 0; }
int GCPending() { return static_cast<int>(collector().queue.size()); }
void GCSetAutomatic(bool on) { collector().automatic = on; }

void GCSafePoint() {
  Collector& c = collector();
  if (c.automatic && static_cast<int>(c.queue.size()) >= kAutomaticThreshold) GCCollect();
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
