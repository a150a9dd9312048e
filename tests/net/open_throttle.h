#pragma once
// ENet slows a connection whose round trips grow longer than they were by dropping some
// of its unreliable packets (pongs, motion) on purpose. On a loaded test machine round
// trips vary at random, and a test that waits for one such packet would lose it by
// chance. Connections that a host opens after this never slow down, at either end (the
// connect request carries the setting to the other end).
#include <enet/enet.h>

namespace gh::test {

inline void OpenThrottles(ENetHost* host) {
  if (!host) return;
  for (size_t i = 0; i < host->peerCount; ++i) {
    ENetPeer& peer = host->peers[i];
    peer.packetThrottleDeceleration = 0;
    peer.packetThrottle = peer.packetThrottleLimit;
  }
}

}  // namespace gh::test
