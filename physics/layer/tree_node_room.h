#pragma once
// Room for one node of Bullet's broadphase tree, kept beside a body in its pool
// (rigid_body_pool.h) so that the pair passes, which read each pair's leaves, proxies
// and bodies, read neighbouring memory instead of a node allocated among the engine's
// objects of the body.
//
// Bullet's tree allocates its nodes through btAlignedAlloc; Insert serves the new leaf's
// allocation from the room through Bullet's allocation hook. The tree caches a freed
// node and may hand it out later as any node, leaf or inner, of any proxy, so the room
// stays taken from that allocation until Bullet frees the node, whatever became of the
// body or proxy it was made for. The hook is process-wide: it is installed while the
// physics library is loaded, and every other allocation of any Bullet user in the
// process (a bare Bullet world beside the engine's, as the benchmarks run) goes straight
// to malloc and free, as Bullet's default does.
#include <BulletCollision/BroadphaseCollision/btDbvt.h>

namespace gh::phys {

class TreeNodeRoom {
public:
  TreeNodeRoom() = default;
  TreeNodeRoom(const TreeNodeRoom&) = delete;
  TreeNodeRoom& operator=(const TreeNodeRoom&) = delete;

  // Inserts a leaf into the tree as btDbvt::insert does, made in this room when the room
  // is free (else as Bullet makes it).
  btDbvtNode* Insert(btDbvt& tree, const btDbvtVolume& box, void* data);

  // Whether Bullet holds a node made here.
  bool Taken() const { return taken_; }
  // Whether the node lies in this room.
  bool Holds(const btDbvtNode* node) const;

private:
  friend struct TreeNodeRoomHook;

  bool taken_ = false;
  // Bullet's aligned allocation puts the address it was handed 8 bytes before the node
  // it returns, aligned to 16; the node then starts 16 bytes in.
  alignas(16) unsigned char bytes_[16 + sizeof(btDbvtNode)] = {};
};

}  // namespace gh::phys
