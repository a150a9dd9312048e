#pragma once
// BoxWatcher: what a TAABB tells of its changes. The box holds a plain pointer to its one
// watcher, which clears it before it goes (the box outlives it or is dropped with it).
namespace gh {

class BoxWatcher {
public:
  virtual void BoxChanged() = 0;

protected:
  BoxWatcher() = default;
  BoxWatcher(const BoxWatcher&) = default;
  BoxWatcher& operator=(const BoxWatcher&) = default;
  // Not owned through this interface: no virtual destructor needed.
  ~BoxWatcher() = default;
};

}  // namespace gh
