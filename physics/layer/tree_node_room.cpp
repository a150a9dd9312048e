#include "physics/layer/tree_node_room.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace gh::phys {
namespace {

// What Bullet's aligned allocation asks of the hook for one tree node: the node, the
// address it keeps before it and the slack to align it to 16.
constexpr size_t kNodeRequest = sizeof(btDbvtNode) + sizeof(void*) + 15;

// The room that serves this thread's next tree node allocation, if any.
thread_local TreeNodeRoom* tOffered = nullptr;

}  // namespace

struct TreeNodeRoomHook {
  static void* Allocate(size_t size) {
    if (size == kNodeRequest && tOffered) {
      TreeNodeRoom* room = std::exchange(tOffered, nullptr);
      room->taken_ = true;
      // An odd address, which malloc never hands out, marks the block as a room's when
      // Bullet frees it.
      return room->bytes_ + 1;
    }
    return std::malloc(size);
  }

  static void Release(void* block) {
    if ((reinterpret_cast<uintptr_t>(block) & 1) == 0) {
      std::free(block);
      return;
    }
    unsigned char* bytes = static_cast<unsigned char*>(block) - 1;  // the room's bytes_
    reinterpret_cast<TreeNodeRoom*>(bytes - offsetof(TreeNodeRoom, bytes_))->taken_ = false;
  }
};

namespace {

// Installed while the library is loaded; Bullet's defaults come back when it is unloaded
// (the worlds, and with them every room, are gone by then).
struct InstalledHook {
  InstalledHook() { btAlignedAllocSetCustom(&TreeNodeRoomHook::Allocate, &TreeNodeRoomHook::Release); }
  ~InstalledHook() { btAlignedAllocSetCustom(nullptr, nullptr); }
  InstalledHook(const InstalledHook&) = delete;
  InstalledHook& operator=(const InstalledHook&) = delete;
};
const InstalledHook installedHook;

}  // namespace

btDbvtNode* TreeNodeRoom::Insert(btDbvt& tree, const btDbvtVolume& box, void* data) {
  if (taken_) return tree.insert(box, data);
  // The tree would make the leaf of the node it kept from its last removal: that node
  // stays kept for the next, and the leaf is allocated, from here. Insert frees nothing,
  // so the tree keeps no other node meanwhile.
  btDbvtNode* kept = std::exchange(tree.m_free, nullptr);
  tOffered = this;
  btDbvtNode* leaf = tree.insert(box, data);
  tOffered = nullptr;
  tree.m_free = kept;
  return leaf;
}

bool TreeNodeRoom::Holds(const btDbvtNode* node) const {
  return reinterpret_cast<const unsigned char*>(node) == bytes_ + 16;
}

}  // namespace gh::phys
