/*
 * Runs the client end of a game connection over its own ENet host. Create binds the host, and
 * Connect opens a peer to a server and stores the server's record. EvaluateEvent then handles each
 * incoming message: Connected sends the join request, JoinAnswer sets joined, and every other
 * message from the server goes to the owner's callback. Ping either uses the server connection or
 * opens a one-channel side peer that its pong closes; events that arrive meanwhile are queued for
 * TakeKeptEvent. Leave waits for the server's acknowledgement before ForgetServer drops the
 * record, its remote entities and the flags.
 */
#include "net/client.h"

#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "platform/clock.h"

namespace gh {

namespace {
constexpr int kLocalHost = 2130706433;  // 127.0.0.1
constexpr int kPingPollMs = 10;
}  // namespace

TClient::TClient() = default;

TClient::~TClient() { DropKeptEvents(); }

Ref<TClient> TClient::Create(int firstPort, int count) {
  Ref<TClient> client = New<TClient>();
  // Ports are tried in turn until one binds: Create(0, 3) tries 7776, 7777 and 7778, while
  // Create(0, 1) lets the system pick the port. A count below 1 is treated as 1.
  if (count > 1 && firstPort == 0) firstPort = 7776;
  if (count < 1) count = 1;
  for (int i = 0; i < count && !client->enethost; ++i) client->enethost = CreateNetHost(firstPort + i, 32);
  if (!client->enethost) return nullptr;
  client->port = NetHostPort(client->enethost);
  return client;
}

void TClient::DropKeptEvents() {
  // Only receive events own a packet; connect and disconnect events are dropped as they are.
  for (ENetEvent& e : keptevents_)
    if (e.type == ENET_EVENT_TYPE_RECEIVE && e.packet) enet_packet_destroy(e.packet);
  keptevents_.clear();
}

bool TClient::TakeKeptEvent(ENetEvent& event) {
  if (keptevents_.empty()) return false;
  event = keptevents_.front();
  keptevents_.pop_front();
  return true;
}

int TClient::Free() {
  DropKeptEvents();
  pingpeer = nullptr;
  // The peer belongs to this client's host, so the server record stops pointing at it before the
  // reference is dropped.
  if (server) server->enetpeer = nullptr;
  server = nullptr;
  connected = 0;
  joined = 0;
  TTerminal::Free();
  // The list is swapped out before the loop so that entity Free calls which change networkentities
  // cannot disturb the iteration.
  std::vector<Ref<TEntity>> entities;
  entities.swap(networkentities);
  for (Ref<TEntity>& e : entities)
    if (e && !e->IsFreed()) e->Free();
  return 0;
}

int TClient::UpdatePhysics() {
  UpdatePhysicsTable(server.get());
  return 0;
}

int TClient::SyncEntity(TEntity* entity, int priority, TTerminal* clientRecord) {
  return TTerminal::SyncEntity(entity, priority, clientRecord);
}

TTerminal* TClient::SenderRecord(ENetPeer* peer) {
  return server && peer && peer == server->enetpeer ? server.get() : nullptr;
}

// ---- Sending ---------------------------------------------------------------------------------

int TClient::Send(int id, TPacket* packet, int flags, int channel) {
  // Sending before the Connected message quietly returns 0; a connected flag without a server
  // record raises instead.
  if (!connected) return 0;
  if (!server) RuntimeError("Client is not connected.");
  return SendToPeer(server->enetpeer, id, packet, flags, channel);
}

int TClient::Broadcast(int id, TPacket* packet, int flags, int channel) { return Send(id, packet, flags, channel); }

int TClient::Relay(TTerminal* from, int id, TPacket* packet, int flags, int channel) {
  // Messages that came from the server are never sent back to it; all others go to the server.
  if (from && from == server.get()) return 0;
  return Send(id, packet, flags, channel);
}

Ref<TPacket> TClient::JoinRequest() {
  Ref<TPacket> request = TPacket::Create();
  request->WriteShort(protocolversion);
  request->WriteLine(name);
  return request;
}

int TClient::Join() {
  if (!joined) Send(kMsgJoin, JoinRequest().get(), 0, 0);
  return 0;
}

int TClient::SetName(const std::string& newName) {
  // A 20-character name keeps its first 16. Offline the name changes at once; online it changes
  // only when the server's rename answer confirms it.
  const std::string cut = newName.substr(0, 16);
  if (!connected) {
    name = cut;
    return 0;
  }
  Ref<TPacket> request = TPacket::Create();
  request->WriteLine(cut);
  Send(kMsgRename, request.get(), kNetReliable, 0);
  return 0;
}

int TClient::Say(const std::string& text, const std::vector<std::string>& recipients) {
  Ref<TPacket> chat = TPacket::Create();
  // The count is written as one byte, so with 300 recipients only the first 255 are sent.
  const size_t count = std::min<size_t>(recipients.size(), 255);
  chat->WriteByte(int(count));
  chat->WriteLine(text);
  for (size_t i = 0; i < count; ++i) chat->WriteLine(recipients[i]);
  return Send(kMsgChat, chat.get(), kNetReliable | kNetUnsequenced, 1);
}

// ---- Connecting and leaving -------------------------------------------------------------------

int TClient::Connect(int ip, int port) {
  if (!enethost) RuntimeError("Remote client cannot connect to server.");
  // An existing connection is left gracefully first, which can take up to kLeaveWaitMs.
  if (server) Disconnect(0);
  Ref<TServer> record = New<TServer>();
  record->ip = ip ? ip : kLocalHost;
  record->port = port;
  record->enetpeer = ConnectNetPeer(enethost, record->ip, port, 8);
  // When no peer is free, server stays Null and 0 is returned; 1 only means the attempt started.
  if (!record->enetpeer) return 0;
  server = record;
  return 1;
}

void TClient::ForgetServer() {
  if (server) {
    FreeRemoteEntities(server.get());
    server->enetpeer = nullptr;
  }
  server = nullptr;
  connected = 0;
  joined = 0;
  physicsreceiveiterator = 0;
}

int TClient::Disconnect(int force) { return Leave(force, kLeaveWaitMs); }

int TClient::Leave(int force, int maxWaitMs) {
  if (!enethost) RuntimeError("Can't update a remote server.");
  if (server && server->enetpeer) {
    ENetPeer* peer = server->enetpeer;
    if (force) {
      // A forced leave drops the peer at once, without telling the server.
      enet_peer_reset(peer);
    } else {
      SendToPeer(peer, kMsgLeave, nullptr, kNetReliable, 0);
      // Flushing puts the leave message on the wire before the wait starts.
      enet_host_flush(enethost);
      // Waits for the acknowledgement; a server that stays silent for one poll, or
      // goes away, ends the wait.
      const int start = Millisecs();
      ENetEvent event;
      while (Millisecs() - start < maxWaitMs && enet_host_service(enethost, &event, kLeavePollMs) > 0) {
        if (event.peer != peer) {
          // Events of other peers are discarded during this wait; unlike Ping, nothing is kept for
          // Update.
          if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
          continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT) break;
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          const bool acknowledged = event.packet->dataLength > 0 && event.packet->data[0] == kMsgLeaveAcknowledged;
          enet_packet_destroy(event.packet);
          if (acknowledged) break;
        }
      }
      enet_peer_disconnect(peer, 0);
    }
  }
  ForgetServer();
  physicssenditerator = 0;
  return 0;
}

void TClient::AfterReceiveLoop() {
  if (!disconnectafterloop_) return;
  disconnectafterloop_ = false;
  // A server that refused us gets one poll for its acknowledgement: it cannot hold
  // the frame for the full wait by talking on.
  if (enethost && server) Leave(0, kLeavePollMs);
}

// ---- Ping -------------------------------------------------------------------------------------

int TClient::Ping(int ip, int port) {
  // Pinging the connected server's own address uses the existing connection instead of a second
  // peer.
  if (server && ip == server->ip && port == server->port) ip = 0;
  if (!enethost) RuntimeError("Can't ping remote client.");
  Ref<TPacket> stamp = Reuse(pingpacket_);
  stamp->WriteInt(NetMillisecs());
  if (ip == 0) return Send(kMsgPing, stamp.get(), 0, 0);

  // Only one side peer exists at a time: a ping that is still pending is abandoned.
  if (pingpeer) enet_peer_reset(pingpeer);
  pingpeer = ConnectNetPeer(enethost, ip, port, 1);
  if (!pingpeer) return 0;
  const int start = Millisecs();
  ENetEvent event;
  while (Millisecs() - start < kPingWaitMs) {
    if (enet_host_service(enethost, &event, kPingPollMs) <= 0) continue;
    if (event.peer != pingpeer) {
      keptevents_.push_back(event);  // handled by the next Update
      continue;
    }
    if (event.type == ENET_EVENT_TYPE_RECEIVE) {
      enet_packet_destroy(event.packet);
    } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
      // The stamp is rewritten once the connection is up, so latency excludes the handshake.
      stamp->Seek(0);
      stamp->WriteInt(NetMillisecs());
      // On success the side peer stays open; the pong handled in EvaluateEvent disconnects it.
      if (SendToPeer(pingpeer, kMsgPing, stamp.get(), 0, 0)) return 1;
      break;
    } else if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
      pingpeer = nullptr;
      return 0;
    }
  }
  if (pingpeer) enet_peer_reset(pingpeer);
  pingpeer = nullptr;
  return 0;
}

// ---- Messages ---------------------------------------------------------------------------------

int TClient::CallHook(int id, TPacket* packet) {
  if (!callback) return 0;
  // The hook always reads from the start, whatever EvaluateEvent has already consumed.
  if (packet) packet->Seek(0);
  return callback(this, id, packet);
}

int TClient::EvaluateEvent(int id, TPacket* packet, ENetPeer* peer) {
  const bool fromServer = SenderRecord(peer) != nullptr;
  if (id == kMsgPing) {
    // Pings from any peer are answered with the sender's own packet, so its timestamp comes back
    // unchanged.
    SendToPeer(peer, kMsgPong, packet, 0, 0);
    return 0;
  }
  if (id == kMsgPong && (fromServer || (peer && peer == pingpeer))) {
    TPacket& body = Body(packet);
    latency = ElapsedMillisecs(NetMillisecs(), body.ReadInt());
    body.Seek(body.Size());
    // The responder's address is appended after the stamp so the hook can tell which host
    // answered.
    body.WriteInt(PeerIp(peer));
    body.WriteInt(PeerPort(peer));
    if (peer == pingpeer) {
      enet_peer_disconnect(pingpeer, 0);
      pingpeer = nullptr;
    }
    return CallHook(id, packet);
  }
  if (!fromServer) {
    // Connections of other hosts, and the end of a finished ping's connection.
    if (id != kMsgConnected && id != kMsgDisconnected)
      droppedlines.Warn("Dropped message " + std::to_string(id) + " from " + AddressText(peer) +
                        ", which is not the server");
    return 0;
  }
  switch (id) {
    case kMsgConnected: {
      // The join request goes out as soon as the connection is up, and the hook receives that
      // request rather than an incoming packet.
      connected = 1;
      Ref<TPacket> request = JoinRequest();
      Send(kMsgJoin, request.get(), 0, 0);
      return CallHook(id, request.get());
    }
    case kMsgDisconnected: ForgetServer(); return CallHook(id, nullptr);
    case kMsgJoinAnswer:
      joined = Body(packet).ReadByte();
      // Leaving waits for the server's answer: not from inside the receive loop.
      if (!joined) disconnectafterloop_ = true;
      return CallHook(id, packet);
    case kMsgRenameAnswer: {
      TPacket& body = Body(packet);
      // Byte 1 means the rename was accepted; the confirmed name is cut to 16 characters again.
      if (body.ReadByte() == 1) name = body.ReadLine().substr(0, 16);
      return CallHook(id, packet);
    }
    default: return CallHook(id, packet);
  }
}

}  // namespace gh
