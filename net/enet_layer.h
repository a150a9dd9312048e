#pragma once
// The thin layer over ENet 1.3 that the terminals use. Addresses are IPv4 ints in host
// order (a.b.c.d = a<<24 | b<<16 | c<<8 | d), ports plain ints. A message on the wire is
// one id byte followed by the whole body of its TPacket.
#include <enet/enet.h>

#include "net/packet.h"

namespace gh {

// A host on any address at port (0: a port the system picks), accepting up to
// `peers` connections of up to 8 channels, without bandwidth limits, and accepting no
// datagram or per-peer backlog above the network settings' packet cap. nullptr when
// the port cannot be bound.
ENetHost* CreateNetHost(int port, int peers);
// The port the host is bound to.
int NetHostPort(const ENetHost* host);

// Starts a connection; nullptr when the host has no free peer.
ENetPeer* ConnectNetPeer(ENetHost* host, int ip, int port, int channels);

uint32_t NetToHostOrder(uint32_t networkOrder);
int PeerIp(const ENetPeer* peer);
int PeerPort(const ENetPeer* peer);

// The ENet packet of a message: the id byte, then the body's bytes (none for Null).
// Only the reliable (1) and unsequenced (2) flags are passed on.
ENetPacket* FrameMessage(int id, TPacket* body, int flags);
// Destroys a packet that the sends are done with and nobody took.
void ReleaseFramed(ENetPacket* packet);

// Reads a receive event into its id byte and a packet of the remaining bytes (Null for
// an id alone) and destroys the ENet packet. -1 for an empty datagram.
int ReadEventMessage(ENetEvent& event, Ref<TPacket>& body);

}  // namespace gh
