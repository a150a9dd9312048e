/*
 * Wraps the ENet calls the terminals make. It checks ports and peer counts, converts IPv4
 * addresses between host-order ints and ENet's network order, and frames each message as an id
 * byte followed by its body. FrameMessage and ReleaseFramed bracket a send, and ReadEventMessage
 * takes over and destroys a received packet.
 */
#include "net/enet_layer.h"

#include <arpa/inet.h>

#include <cstring>

#include "net/net_settings.h"

namespace gh {

ENetHost* CreateNetHost(int port, int peers) {
  ENetAddress address;
  address.host = ENET_HOST_ANY;
  address.port = static_cast<enet_uint16>(port);
  // Ports outside 0..65535 and peer counts below 1 give nullptr.
  if (port < 0 || port > 65535 || peers < 1) return nullptr;
  ENetHost* host = enet_host_create(&address, size_t(peers), 8, 0, 0);
  if (!host) return nullptr;
  // ENet's own defaults (32 MiB each) let a few peers exhaust memory.
  host->maximumPacketSize = size_t(NetworkSettings().maxpacketbytes);
  host->maximumWaitingData = size_t(NetworkSettings().maxpacketbytes);
  return host;
}

int NetHostPort(const ENetHost* host) { return host ? host->address.port : 0; }

ENetPeer* ConnectNetPeer(ENetHost* host, int ip, int port, int channels) {
  if (!host || port < 0 || port > 65535) return nullptr;
  ENetAddress address;
  // ENet keeps addresses in network byte order; htonl converts the host-order int here, and PeerIp
  // converts back.
  address.host = htonl(uint32_t(ip));
  address.port = static_cast<enet_uint16>(port);
  return enet_host_connect(host, &address, size_t(channels), 0);
}

uint32_t NetToHostOrder(uint32_t networkOrder) { return ntohl(networkOrder); }

int PeerIp(const ENetPeer* peer) { return peer ? int(NetToHostOrder(peer->address.host)) : 0; }

int PeerPort(const ENetPeer* peer) { return peer ? peer->address.port : 0; }

ENetPacket* FrameMessage(int id, TPacket* body, int flags) {
  const size_t size = body ? size_t(body->Bank()->Size()) : 0;
  const enet_uint32 enetFlags = enet_uint32(flags) & (ENET_PACKET_FLAG_RELIABLE | ENET_PACKET_FLAG_UNSEQUENCED);
  ENetPacket* packet = enet_packet_create(nullptr, size + 1, enetFlags);
  if (!packet) return nullptr;
  // Only the low byte of id is kept, so id 257 goes out as 1.
  packet->data[0] = static_cast<enet_uint8>(id);
  if (size) std::memcpy(packet->data + 1, body->Bank()->Buf(), size);
  return packet;
}

void ReleaseFramed(ENetPacket* packet) {
  // ENet counts the peers a packet was queued to, so a count of 0 means no send took it.
  if (packet && packet->referenceCount == 0) enet_packet_destroy(packet);
}

int ReadEventMessage(ENetEvent& event, Ref<TPacket>& body) {
  ENetPacket* packet = event.packet;
  // The event no longer owns the packet, so it cannot be destroyed twice.
  event.packet = nullptr;
  body = nullptr;
  if (!packet) return -1;
  int id = -1;
  if (packet->dataLength > 0) {
    id = packet->data[0];
    if (packet->dataLength > 1) {
      body = TPacket::Create();
      body->Assign(packet->data + 1, int64_t(packet->dataLength - 1));
    }
  }
  enet_packet_destroy(packet);
  return id;
}

}  // namespace gh
