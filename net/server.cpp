/*
 * Binds the server's ENet host, dispatches incoming messages and keeps the life cycle of the
 * client records. EvaluateEvent takes connection events, pings, join and leave requests from any
 * peer, and every other message only from a peer whose data holds a joined record. Join makes a
 * record and links it three ways: the peer's data, the clients list and clientmap by name.
 * DropRecord undoes those links, and Disconnect, Leave and the disconnect event all go through it.
 * Broadcast and Relay frame a message once for all its recipients.
 */
#include "net/server.h"

#include "foundation/log.h"
#include "net/client.h"
#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "net/net_settings.h"

namespace gh {

namespace {
// Four minutes between refreshes of the listing while url is set.
constexpr int kListRefreshMs = 240000;

// Binds the first port of the range that is free; its port, or -1.
ENetHost* BindRange(int firstPort, int count, int peers, int& bound) {
  // Ports are tried upward and the first host made wins; bound is read back from the host, not
  // computed from firstPort + i.
  for (int i = 0; i < count; ++i) {
    if (ENetHost* host = CreateNetHost(firstPort + i, peers)) {
      bound = NetHostPort(host);
      return host;
    }
  }
  return nullptr;
}
}  // namespace

bool ValidPlayerName(const std::string& name) {
  // The checks are per byte: 16 bytes, so a UTF-8 name may hold fewer characters; 127 and 128..159
  // are refused along with 0..31.
  if (name.empty() || name.size() > 16) return false;
  for (unsigned char c : name)
    if (c < 32 || c == 127 || (c >= 128 && c < 160)) return false;
  return true;
}

TServer::TServer() : clients(New<TList>()), clientmap(New<TMap>()) {}

TServer::~TServer() = default;

Ref<TServer> TServer::Create(int firstPort, int count, int peers) {
  Ref<TServer> server = New<TServer>();
  int bound = 0;
  // For example Create(0, 10) tries 7777..7786 with 64 peers, while Create(0, 1) tries only port 0
  // with 32 peers.
  if (count > 1) {
    if (firstPort == 0) firstPort = 7777;
    server->enethost = BindRange(firstPort, count, peers ? peers : 64, bound);
  } else {
    server->enethost = BindRange(firstPort, 1, peers ? peers : 32, bound);
  }
  if (!server->enethost) return nullptr;
  server->port = bound;
  return server;
}

int TServer::Free() {
  // Delisting builds its request from url, so it runs before url is cleared.
  if (!url.empty()) Remove();
  url.clear();
  // The records' peers belong to the host that goes now.
  for (Object* o : *clients) {
    TClient* record = static_cast<TClient*>(o);
    record->enetpeer = nullptr;
  }
  TTerminal::Free();
  networkentities.clear();
  return 0;
}

int TServer::Update() {
  // lastrefreshtime is set by Publish and here, so a listed server refreshes roughly every four
  // minutes of Update calls.
  if (!url.empty() && NetMillisecs() - lastrefreshtime > kListRefreshMs) {
    lastrefreshtime = NetMillisecs();
    Refresh();
  }
  return TTerminal::Update();
}

int TServer::RemoteEntities() {
  int n = 0;
  for (Object* o : *clients) n += TableEntities(static_cast<TClient*>(o));
  return n;
}

int TServer::UpdatePhysics() {
  for (Object* o : *clients) UpdatePhysicsTable(static_cast<TClient*>(o));
  return 0;
}

// ---- Sending ------------------------------------------------------------------------------

int TServer::Send(TClient* record, int id, TPacket* packet, int flags, int channel) {
  // Records that went through Disconnect, a disconnect event or Free have no peer and raise this
  // error.
  if (!record || !record->enetpeer) RuntimeError("Can't send to local client.");
  return SendToPeer(record->enetpeer, id, packet, flags, channel);
}

int TServer::Broadcast(int id, TPacket* packet, int flags, int channel) {
  // A channel past ENet's byte would wrap around to another channel.
  if (!enethost || channel < 0 || channel > 255) return 0;
  ENetPacket* framed = FrameMessage(id, packet, flags);
  if (!framed) return 0;
  // A broadcast counts once, whatever the number of peers: outgoingbandwidth is the
  // length of the messages this terminal sent, not of the copies ENet makes of them.
  outgoingbandwidth += int64_t(framed->dataLength);
  // ENet frees the packet itself when no peer took it.
  enet_host_broadcast(enethost, enet_uint8(channel), framed);
  return 0;
}

int TServer::Relay(TTerminal* from, int id, TPacket* packet, int flags, int channel) {
  if (!enethost) return 0;
  // One ENet packet serves every recipient.
  ENetPacket* framed = FrameMessage(id, packet, flags);
  if (!framed) return 0;
  for (Object* o : *clients) {
    TClient* record = static_cast<TClient*>(o);
    // Every client record except the sender gets the same framed packet.
    if (record != from) SendShared(record->enetpeer, channel, framed);
  }
  ReleaseFramed(framed);
  return 0;
}

int TServer::ReallySendPhysics() {  // NOLINT(bugprone-virtual-near-miss): see server.h
  for (Object* o : *clients) {
    TClient* record = static_cast<TClient*>(o);
    Ref<TPacket> packet = AssemblePhysicsPacket(record);
    // Records without a peer, or with no physics packet, are skipped; physics go unsequenced on
    // channel 2.
    if (packet && record->enetpeer) Send(record, kMsgPhysics, packet.get(), kNetUnsequenced, 2);
  }
  return 0;
}

// ---- Client records ------------------------------------------------------------------------

TClient* TServer::FindClientByName(const std::string& name) {
  return static_cast<TClient*>(clientmap->ValueForKey(name));
}

// peer->data is set by Join and cleared by DropRecord, so only a joined connection maps to a
// record.
TClient* TServer::FindClientByPeer(ENetPeer* peer) { return peer ? static_cast<TClient*>(peer->data) : nullptr; }

TClient* TServer::FindClient(int ip, int port) {
  for (Object* o : *clients) {
    TClient* record = static_cast<TClient*>(o);
    // A linear search; Join uses it to find a record left over from an earlier connection of the
    // same address and port.
    if (record->ip == ip && record->port == port) return record;
  }
  return nullptr;
}

TTerminal* TServer::SenderRecord(ENetPeer* peer) { return FindClientByPeer(peer); }

void TServer::DropRecord(TClient* record) {
  // keep holds the record alive while it leaves clients.
  Ref<TClient> keep(record);
  clients->Remove(record);
  // The name and peer links are cleared only while they still point at this record, so a name or
  // peer now held by another record is left alone.
  if (clientmap->ValueForKey(record->name) == record) clientmap->Remove(record->name);
  if (record->enetpeer && record->enetpeer->data == record) record->enetpeer->data = nullptr;
}

int TServer::Disconnect(TClient* record, int force) {
  if (!record) return 0;
  Ref<TClient> keep(record);
  ENetPeer* peer = record->enetpeer;
  DropRecord(record);
  if (peer && enethost) {
    // With force the peer is reset at once; otherwise ENet sends a disconnect request, and the
    // disconnect event that follows finds no record because DropRecord already cleared peer->data.
    if (force)
      enet_peer_reset(peer);
    else
      enet_peer_disconnect(peer, 0);
  }
  record->enetpeer = nullptr;
  FreeRemoteEntities(record);
  return 0;
}

int TServer::BanIP(int ip) {
  // Duplicates are kept; IPBanned needs only one match.
  bannedips.push_back(ip);
  return 0;
}

int TServer::IPBanned(int ip) {
  for (int banned : bannedips)
    if (banned == ip) return 1;
  return 0;
}

int TServer::Kick(TClient* record) {
  if (!record) return 0;
  // The ban comes first, so the same address is refused when it next asks to join.
  BanIP(record->ip);
  return Disconnect(record, 0);
}

// The server sends no pings of its own to clients; it answers 0.
int TServer::Ping(TClient*) { return 0; }

// ---- Messages ------------------------------------------------------------------------------

int TServer::CallHook(TClient* record, int id, TPacket* packet) {
  if (!callback) return 0;
  // Rewinds so the hook reads the body from its start, whatever dispatch already read.
  if (packet) packet->Seek(0);
  return callback(this, record, id, packet);
}

void TServer::BroadcastName(int id, const std::string& name) {
  Ref<TPacket> packet = TPacket::Create();
  packet->WriteLine(name);
  Broadcast(id, packet.get(), kNetReliable, 0);
}

int TServer::EvaluateEvent(int id, TPacket* packet, ENetPeer* peer) {
  // The Ref keeps the record alive through the disconnect case, which drops it and may free it.
  Ref<TClient> record(FindClientByPeer(peer));
  switch (id) {
    // A connection alone makes no record; the client must still send a join request.
    case kMsgConnected: return 0;
    case kMsgDisconnected:
      if (record) {
        DropRecord(record.get());
        // Only a record that owns no ENet host is freed here; the hook still gets it, with its
        // peer cleared.
        record->enetpeer = nullptr;
        if (!record->enethost) record->Free();
      }
      return CallHook(record.get(), id, nullptr);
    case kMsgPing: {
      // Anyone may ping: the answer goes back on the connection it came by.
      SendToPeer(peer, kMsgPong, packet, 0, 0);
      return 0;
    }
    case kMsgJoin: Join(peer, Body(packet)); return 0;
    // The hook runs for a leave even from a peer that never joined, with a null record.
    case kMsgLeave: Leave(peer, record.get()); return CallHook(record.get(), id, packet);
    default: break;
  }
  if (!record) {
    droppedlines.Warn("Dropped message " + std::to_string(id) + " from " + AddressText(peer) +
                      ", which has not joined");
    return 0;
  }
  switch (id) {
    case kMsgPong:
      // The first int of the pong is taken as a send time; ElapsedMillisecs keeps the difference
      // right across wrap, for example now 5 and stamp -3 give 8.
      record->latency = ElapsedMillisecs(NetMillisecs(), Body(packet).ReadInt());
      return CallHook(record.get(), id, packet);
    case kMsgChat: Chat(record.get(), Body(packet)); return 0;
    case kMsgRename: Rename(record.get(), Body(packet)); return 0;
    default: return CallHook(record.get(), id, packet);
  }
}

void TServer::Join(ENetPeer* peer, TPacket& request) {
  // Both fields are read before any check, so a short request raises StreamReadError and the
  // message is dropped before anything changes.
  const int version = request.ReadShort();
  const std::string name = request.ReadLine();
  if (FindClientByPeer(peer)) {
    droppedlines.Warn("Dropped a second join request from " + AddressText(peer));
    return;
  }
  const int ip = PeerIp(peer), port = PeerPort(peer);
  // The same address and port on a new connection: the old one is gone.
  if (Ref<TClient> stale{FindClient(ip, port)}) {
    Disconnect(stale.get(), 1);
    BroadcastName(kMsgPlayerLeft, stale->name);
  }
  // The ban check follows the stale cleanup, so a banned address still loses its old record; it
  // gets no join answer.
  if (IPBanned(ip)) {
    enet_peer_disconnect(peer, 0);
    return;
  }
  Ref<TPacket> answer = TPacket::Create();
  // A refusal is two bytes, 0 and then the reason: 2 for a protocol mismatch, 1 for an invalid or
  // taken name.
  if (version != protocolversion) {
    answer->WriteByte(0);
    answer->WriteByte(2);
    SendToPeer(peer, kMsgJoinAnswer, answer.get(), kNetReliable, 0);
    return;
  }
  if (!ValidPlayerName(name) || FindClientByName(name)) {
    answer->WriteByte(0);
    answer->WriteByte(1);
    SendToPeer(peer, kMsgJoinAnswer, answer.get(), kNetReliable, 0);
    return;
  }
  Ref<TClient> record = New<TClient>();
  record->ip = ip;
  record->port = port;
  record->enetpeer = peer;
  record->name = name;
  // From here FindClientByPeer matches every later message on this connection to the record.
  peer->data = record.get();
  answer->WriteByte(1);
  // The accepted answer is 1, the number of earlier players as a byte, then their names; it is
  // written before the newcomer joins clients, so its own name is not listed.
  answer->WriteByte(clients->Count());
  for (Object* o : *clients) answer->WriteLine(static_cast<TClient*>(o)->name);
  clients->AddLast(record.get());
  clientmap->Insert(name, record.get());
  // The answer goes to the newcomer first, then the name announcement to every peer, then the
  // entity table, then the hook.
  Send(record.get(), kMsgJoinAnswer, answer.get(), kNetReliable, 0);
  BroadcastName(kMsgPlayerJoined, name);
  SendEntityTable(record.get());
  CallHook(record.get(), kMsgPlayerJoined, &request);
}

void TServer::SendEntityTable(TClient* record) {
  // The table is split into messages of at most cap records, each headed by a short count that
  // PokeShort fills in once the inner loop is done.
  const int cap = NetworkSettings().maxrecordspermessage;
  size_t next = 0;
  // The do-while sends at least one list, so an empty table still gives one message with count 0.
  do {
    Ref<TPacket> list = TPacket::Create();
    list->WriteShort(0);
    int count = 0;
    for (; next < networkentities.size() && count < cap; ++next) {
      TEntity* e = networkentities[next].get();
      // Skipped slots still advance next, so each record id stays the entity's index in
      // networkentities.
      if (!e || e->IsFreed() || !CanSendEntity(e)) continue;
      WriteEntityRecord(list.get(), e, int(next));
      ++count;
    }
    list->Bank()->PokeShort(0, count);
    Send(record, kMsgEntityList, list.get(), kNetReliable, 0);
  } while (next < networkentities.size() && record->enetpeer);
}

void TServer::Chat(TClient* record, TPacket& message) {
  // The layout is a recipient count byte, the text line, then that many names; all are read before
  // anything is sent, so a truncated message sends nothing.
  const int count = message.ReadByte();
  const std::string text = message.ReadLine();
  std::vector<std::string> names(static_cast<size_t>(count));
  for (std::string& n : names) n = message.ReadLine();
  Ref<TPacket> chat = TPacket::Create();
  chat->WriteLine(record->name);
  chat->WriteLine(text);
  // A count of 0 means everyone, the sender included.
  if (count == 0) {
    Broadcast(kMsgChat, chat.get(), kNetReliable, 0);
    return;
  }
  // Unknown names are skipped; a name listed twice gets the message twice.
  for (const std::string& n : names)
    if (TClient* to = FindClientByName(n)) Send(to, kMsgChat, chat.get(), kNetReliable | kNetUnsequenced, 1);
}

void TServer::Rename(TClient* record, TPacket& request) {
  const std::string name = request.ReadLine();
  Ref<TPacket> answer = TPacket::Create();
  // holder may be the record itself, so renaming to one's own name succeeds and sends no
  // name-change broadcast.
  TClient* holder = ValidPlayerName(name) ? FindClientByName(name) : nullptr;
  if (!ValidPlayerName(name) || (holder && holder != record)) {
    answer->WriteByte(0);
    Send(record, kMsgRenameAnswer, answer.get(), kNetReliable, 0);
    return;
  }
  answer->WriteByte(1);
  answer->WriteLine(name);
  Send(record, kMsgRenameAnswer, answer.get(), kNetReliable, 0);
  const std::string old = record->name;
  if (clientmap->ValueForKey(old) == record) clientmap->Remove(old);
  clientmap->Insert(name, record);
  record->name = name;
  if (name != old) {
    Ref<TPacket> changed = TPacket::Create();
    changed->WriteLine(old);
    changed->WriteLine(name);
    Broadcast(kMsgNameChanged, changed.get(), kNetReliable, 0);
  }
}

void TServer::Leave(ENetPeer* peer, TClient* record) {
  // The acknowledgement goes to any peer, joined or not, and the connection is not closed here.
  SendToPeer(peer, kMsgLeaveAcknowledged, nullptr, kNetReliable, 0);
  if (!record) return;
  Ref<TClient> keep(record);
  BroadcastName(kMsgPlayerLeft, record->name);
  DropRecord(record);
  FreeRemoteEntities(record);
}

}  // namespace gh
