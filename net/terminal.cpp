/*
 * Implements the shared networking of a terminal. Local entities enter the table through
 * SyncEntity and leave through RemoveEntity or the free hook, and SendPhysics periodically packs
 * the motion of owned entities into one unsequenced message. Update runs each frame: it sends,
 * interpolates, makes queued entities, then drains ENet events into HandleEvent and
 * ReceiveDatagram. ReceiveDatagram splits the id byte from the body and routes entity lists,
 * motion and removals to their handlers, and every other id to EvaluateEvent. Entity records are
 * read in full, queued in waitingrecords_, and made by MakeWaitingEntities under per-update,
 * per-end and overall limits. Incoming motion becomes prev/next poses that UpdatePhysicsEntity
 * blends over time, and a server forwards new entities, motion and removals to its other ends.
 */
#include "net/terminal.h"

#include <algorithm>

#include "foundation/log.h"
#include "math/quat.h"
#include "math/tquat.h"
#include "math/tvec.h"
#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "net/net_settings.h"
#include "physics/body.h"

namespace gh {

// The constructor copies this into both rates, so changing it later leaves existing terminals at
// their rate.
float networksendrate = 30;

namespace {

// Keeps an announced rate in 1 to 60, so 1000 / rate in ApplyMotionRecord never divides by zero; a
// byte of 0 becomes 1, and 200 becomes 60.
float ClampRate(int rate) { return float(std::clamp(rate, 1, 60)); }

// The entity's global rotation in Euler degrees; a root's is its rotation field.
Vec3f GlobalRotation(TEntity* entity) {
  entity->RefreshLocalOrientation();
  if (!entity->parent && entity->rotation) return entity->rotation->Value();
  return entity->GetRotation(1)->Value();
}

// Updates a held vector in place and allocates only the first time, so each motion record does not
// make a new object.
void SetVec(Ref<TVec3>& slot, const Vec3f& v) {
  if (slot)
    slot->Set(v);
  else
    slot = New<TVec3>(v);
}

void SetQuat(Ref<TQuat>& slot, const Quatf& q) {
  if (slot)
    slot->Set(q);
  else
    slot = New<TQuat>(q);
}

// Sequence numbers and counters wrap instead of overflowing.
int Next(int n) { return int(unsigned(n) + 1u); }

}  // namespace

// Both rates start from networksendrate; a record's receiverate is replaced by the first rate its
// end announces.
TTerminal::TTerminal() : sendrate(networksendrate), receiverate(networksendrate) {}

TTerminal::~TTerminal() {
  // Free nulls enethost after destroying it, so a host already destroyed by Free is not destroyed
  // twice.
  if (enethost) enet_host_destroy(enethost);
}

// ---- The entity table ----------------------------------------------------------------

TEntity* TTerminal::GetRemoteNetworkEntity(int index) {
  // Negative ids and ids past the end give Null rather than indexing out of range.
  if (index < 0 || size_t(index) >= networkentities.size()) return nullptr;
  return networkentities[size_t(index)].get();
}

TEntity* TTerminal::GetSyncedEntity(int index) { return GetRemoteNetworkEntity(index); }

int TTerminal::InsertEntity(TEntity* entity) {
  // Reuses the lowest Null slot: in a table [A, Null, B] the entity gets id 1; with no Null slot
  // it is appended and gets the old size as its id.
  auto empty = std::find(networkentities.begin(), networkentities.end(), nullptr);
  const int id = int(empty - networkentities.begin());
  if (empty == networkentities.end())
    networkentities.emplace_back(entity);
  else
    *empty = entity;
  entity->localnetworkid = id;
  return id;
}

int TTerminal::SyncEntity(TEntity* entity, int priority, TTerminal* clientRecord) {
  // Checked before anything changes, so a refused entity is left as it was.
  if (!CanSendEntity(entity)) RuntimeError("Unsupported entity class.");
  entity->syncpriority = priority;
  int id = entity->localnetworkid;
  // Inserted only when this terminal's table does not already hold it under its id, so syncing
  // twice keeps one slot; an entity with id -1 or from another terminal gets a new slot.
  if (entity->terminal.get() != this || GetSyncedEntity(id) != entity) id = InsertEntity(entity);
  entity->terminal = this;
  entity->freefromnetworkcallback = &TTerminal::freefromnetworkcallback;
  Ref<TPacket> packet = TPacket::Create();
  // The record count that ReceiveEntityList reads first; a sync always sends one record.
  packet->WriteShort(1);
  WriteEntityRecord(packet.get(), entity, id);
  // With no client record the entity is this terminal's own and goes to every end; otherwise it
  // belongs to that client and goes to every end but it.
  if (!clientRecord) {
    entity->owner = this;
    Broadcast(kMsgEntityList, packet.get(), kNetReliable, 0);
  } else {
    entity->owner = clientRecord;
    Relay(clientRecord, kMsgEntityList, packet.get(), kNetReliable, 0);
  }
  return id;
}

int TTerminal::SendEntity(TEntity*) { return 0; }

int TTerminal::RemoveEntity(TEntity* entity) {
  const int id = entity->localnetworkid;
  // The slot is cleared only while it still holds this entity, so a stale localnetworkid never
  // clears another entity's slot.
  if (GetSyncedEntity(id) == entity) {
    networkentities[size_t(id)] = nullptr;
    // A record has no host, so only a local terminal announces the removal.
    if (enethost) {
      Ref<TPacket> packet = TPacket::Create();
      packet->WriteInt(id);
      Broadcast(kMsgEntityRemoved, packet.get(), kNetReliable, 0);
    }
  }
  entity->localnetworkid = -1;
  entity->owner = nullptr;
  return 0;
}

int TTerminal::freefromnetworkcallback(TEntity* entity) {
  // Held in a Ref so the terminal lives through RemoveEntity; an object that is not a TTerminal is
  // skipped, but the field is still cleared.
  Ref<Object> terminal = entity->terminal;
  if (TTerminal* t = DownCast<TTerminal>(terminal.get())) t->RemoveEntity(entity);
  entity->terminal = nullptr;
  return 0;
}

int TTerminal::FreeRemoteEntities(TTerminal* record) {
  if (!record) return 0;
  std::vector<Ref<TEntity>> entities;
  // Swapping empties the record's table before any entity is freed, so hooks run by Free find
  // nothing there and cannot change the vector this loop walks.
  entities.swap(record->networkentities);
  for (Ref<TEntity>& e : entities)
    if (e && !e->IsFreed()) e->Free();
  return 0;
}

int TTerminal::Relay(TTerminal*, int, TPacket*, int, int) { return 0; }

int TTerminal::Free() {
  if (enethost) enet_host_destroy(enethost);
  enethost = nullptr;
  waitingrecords_.clear();
  return 0;
}

int TTerminal::SendToPeer(ENetPeer* peer, int id, TPacket* packet, int flags, int channel) {
  if (!enethost || !peer) return 0;
  ENetPacket* framed = FrameMessage(id, packet, flags);
  if (!framed) return 0;
  const int sent = SendShared(peer, channel, framed);
  ReleaseFramed(framed);
  return sent;
}

int TTerminal::SendShared(ENetPeer* peer, int channel, ENetPacket* framed) {
  // ENet channels are an enet_uint8, so values outside 0 to 255 are refused rather than truncated.
  if (!peer || channel < 0 || channel > 255) return 0;
  if (enet_peer_send(peer, enet_uint8(channel), framed) != 0) return 0;
  // Counted only after ENet accepted the packet; one framed packet sent to three peers adds its
  // length three times.
  outgoingbandwidth += int64_t(framed->dataLength);
  return 1;
}

// ---- Sending physics -------------------------------------------------------------------

Ref<TPacket> TTerminal::Reuse(Ref<TPacket>& slot) {
  // A refcount of 1 means only the slot holds the packet, so it can be emptied and refilled; if
  // anything else holds it, a fresh packet takes the slot and the old one is left untouched.
  if (slot && slot->RefCount() == 1)
    slot->Reset();
  else
    slot = TPacket::Create();
  return slot;
}

Ref<TPacket> TTerminal::AssemblePhysicsPacket(TTerminal* forRecord) {
  Ref<TPacket> packet = Reuse(physicspacket_);
  // A placeholder for the record count, overwritten at offset 0 once the loop knows it.
  packet->WriteShort(0);
  packet->WriteInt(physicssenditerator);
  // The rate travels as one byte, truncated: 30.0 is sent as 30.
  packet->WriteByte(int(sendrate));
  // At most this many records go in one message; each send starts again at slot 0.
  const int cap = NetworkSettings().maxrecordspermessage;
  int count = 0;
  for (size_t i = 0; i < networkentities.size() && count < cap; ++i) {
    TEntity* e = networkentities[i].get();
    if (!e || e->IsFreed()) continue;
    // For this terminal's own send: the entities it owns. For a record: the entities that end does
    // not own, so an end is never sent its own entities back.
    const bool owned = forRecord ? e->owner.get() != forRecord : e->owner.get() == this;
    if (!owned) continue;
    TBody* body = DownCast<TBody>(e);
    const bool active = body && body->Active() == 1;
    // A body that wakes after a record of it was sent asleep travels again: the physics
    // moves it without setting networkmatrixreset, so nothing else would send it.
    if (active) e->sleepframesent = 0;
    // A sleeping body, or an entity that is not a body, goes only when networkmatrixreset is 1.
    if (!active && e->networkmatrixreset != 1) continue;
    // Keyed by the slot index, which InsertEntity also gave the entity as its localnetworkid.
    WriteMotionRecord(packet.get(), int(i), e->networkmatrixreset, e->WorldPosition(), GlobalRotation(e));
    // Marks a sleeping body as sent asleep, so it goes again only when it wakes or its matrix is
    // reset.
    e->sleepframesent = active ? 0 : 1;
    e->networkmatrixreset = 0;
    ++count;
  }
  if (count == 0) return nullptr;
  // Example: three records written after the header set offset 0 to 3.
  packet->Bank()->PokeShort(0, count);
  return packet;
}

int TTerminal::ReallySendPhysics2() {
  Ref<TPacket> packet = AssemblePhysicsPacket();
  // Unsequenced on channel 2: motion may arrive out of order, and receivers drop any sequence that
  // is not above the last one.
  if (packet) Broadcast(kMsgPhysics, packet.get(), kNetUnsequenced, 2);
  return 0;
}

int TTerminal::SendPhysics() {
  const int now = NetMillisecs();
  // At 30 per second the interval is 1000 / 30 ≈ 33.3 ms; with frames 16 ms apart the send happens
  // when 48 ms have passed, every third frame.
  if (float(now - lastsendtime) >= 1000.0f / sendrate) {
    lastsendtime = now;
    ReallySendPhysics2();
  }
  // Advanced every call, sent or not, so receivers see gaps between sequences.
  physicssenditerator = Next(physicssenditerator);
  return 0;
}

// ---- Interpolation ------------------------------------------------------------------------

int TTerminal::UpdatePhysics() { return 0; }

void TTerminal::UpdatePhysicsTable(TTerminal* record) {
  if (!record) return;
  // By index, so that the table may grow while its entities move.
  for (size_t i = 0; i < record->networkentities.size(); ++i) {  // NOLINT(modernize-loop-convert)
    TEntity* e = record->networkentities[i].get();
    if (e) UpdatePhysicsEntity(e);
  }
}

int TTerminal::UpdatePhysicsEntity(TEntity* e) {
  // Only entities that came from a remote end, with remotenetworkid 0 or more, are moved here.
  if (e->remotenetworkid <= -1 || e->IsFreed()) return 0;
  if (e->networkprevposition && e->networknextposition && e->networkprevquat && e->networknextquat) {
    const int span = e->networknexttime - e->networkprevtime;
    // Guards the division below: equal times, or a next time before the prev time, leave the
    // entity where it is.
    if (span <= 0) return 0;
    // t is 0 at the prev time and 1 at the next; past 1 it extrapolates. Example: prev 1000 ms,
    // next 1033 ms and now 1050 give t ≈ 1.52.
    const float t = float(NetMillisecs() - e->networkprevtime) / float(span);
    // From t = 2, twice the expected span without a new record, the entity stops moving instead of
    // drifting further.
    if (t >= 2) return 0;
    const Vec3f next = e->networknextposition->Value(), prev = e->networkprevposition->Value();
    e->SetPositionf(next.x * t + prev.x * (1 - t), next.y * t + prev.y * (1 - t), next.z * t + prev.z * (1 - t), 1);
    // Slerping from next toward prev by 1 - t gives the prev rotation at t = 0 and the next one at
    // t = 1.
    e->SetQuat(e->networknextquat->Value().Slerp(e->networkprevquat->Value(), 1 - t).Normalized(), 1);
  } else if (e->networknextposition) {
    const Vec3f next = e->networknextposition->Value();
    e->SetPositionf(next.x, next.y, next.z, 1);
    if (e->networknextquat) e->SetQuat(e->networknextquat->Value(), 1);
  }
  return 0;
}

// ---- The receive loop ---------------------------------------------------------------------

int TTerminal::Update() {
  if (!enethost) RuntimeError("Can't update a remote server.");
  Ref<TTerminal> keep(this);  // a hook may free the terminal
  SendPhysics();
  UpdatePhysics();
  // Counts nested Update calls made from inside a handler; the destructor restores the depth on
  // every exit, exceptions included.
  struct Depth {
    int& depth;
    explicit Depth(int& d) : depth(d) { ++depth; }
    ~Depth() { --depth; }
  } depth(receiveloopdepth_);
  // Only the outermost Update starts a new allowance; nested calls share it.
  if (receiveloopdepth_ == 1) madethisupdate_ = 0;
  MakeWaitingEntities();
  // While records wait, the messages behind them wait in the host, in their order.
  ENetEvent event;
  while (enethost && waitingrecords_.empty() && TakeKeptEvent(event)) HandleEvent(event);
  // With a timeout of 0, enet_host_service returns at once, so the loop drains only what has
  // already arrived.
  while (enethost && waitingrecords_.empty()) {
    // Below 0 is a failed receive (such as a datagram larger than the host takes): it
    // ends this frame's loop, the next frame goes on.
    if (enet_host_service(enethost, &event, 0) <= 0) break;
    HandleEvent(event);
  }
  // A loop that stops early leaves this frame's answers, relays and acknowledgements in
  // the host: they go now.
  if (enethost && !waitingrecords_.empty()) enet_host_flush(enethost);
  // Deferred handler work runs once, when the outermost loop ends.
  if (receiveloopdepth_ == 1) AfterReceiveLoop();
  return 0;
}

void TTerminal::HandleEvent(ENetEvent& event) {
  switch (event.type) {
    case ENET_EVENT_TYPE_CONNECT: EvaluateEvent(kMsgConnected, nullptr, event.peer); break;
    case ENET_EVENT_TYPE_DISCONNECT: EvaluateEvent(kMsgDisconnected, nullptr, event.peer); break;
    case ENET_EVENT_TYPE_RECEIVE: {
      ENetPacket* packet = event.packet;
      // Counted before dispatch, so dropped and short messages count too.
      incomgingbandwidth += int64_t(packet->dataLength);
      // Destroys the ENet packet when the case ends, also when ReceiveDatagram throws something it
      // does not catch.
      struct Destroy {
        ENetPacket* p;
        ~Destroy() { enet_packet_destroy(p); }
      } destroy{packet};
      ReceiveDatagram(event.peer, packet->data, packet->dataLength);
      break;
    }
    default: break;
  }
}

std::string TTerminal::AddressText(ENetPeer* peer) {
  const unsigned a = unsigned(PeerIp(peer));
  return std::to_string(a >> 24) + "." + std::to_string((a >> 16) & 255) + "." + std::to_string((a >> 8) & 255) +
         "." + std::to_string(a & 255) + ":" + std::to_string(PeerPort(peer));
}

TPacket& TTerminal::Body(TPacket* packet) {
  // A message of only the id byte has no body; the raised StreamReadError makes ReceiveDatagram
  // drop it as short.
  if (!packet) throw StreamReadError();
  return *packet;
}

void TTerminal::ReceiveDatagram(ENetPeer* peer, const unsigned char* data, size_t size) {
  Ref<TTerminal> keep(this);
  // Nullptr for a peer with no record; LimiterFor then falls back to this terminal's limiter.
  TTerminal* sender = SenderRecord(peer);
  if (size == 0) {
    LimiterFor(sender).Warn("Dropped an empty message from " + AddressText(peer));
    return;
  }
  // The first byte is the message id; the rest, if any, is the body.
  const int id = data[0];
  Ref<TPacket> body;
  if (size > 1) {
    body = Reuse(receivepacket_);
    body->Assign(data + 1, int64_t(size - 1));
  }
  try {
    switch (id) {
      case kMsgEntityList: ReceiveEntityList(sender, Body(body.get())); break;
      case kMsgPhysics: ReceivePhysics(sender, Body(body.get())); break;
      case kMsgEntityRemoved: ReceiveRemoval(sender, Body(body.get())); break;
      // Every other id goes to the subclass, with a Null body when the message is only the id
      // byte.
      default: EvaluateEvent(id, body.get(), peer); break;
    }
  } catch (const StreamReadError&) {
    // Raised by the reads of this message's handler: the message ends too early.
    LimiterFor(SenderRecord(peer))
        .Warn("Dropped a short message " + std::to_string(id) + " from " + AddressText(peer));
  }
}

// ---- Entity lists, motion and removals from the other ends ---------------------------------

void TTerminal::ReceiveEntityList(TTerminal* sender, TPacket& body) {
  if (!TakesEntitiesFrom(sender)) {
    LimiterFor(sender).Warn("Dropped an entity list from an end that has not joined");
    return;
  }
  const int count = body.ReadShort();
  // Checked before resizing, so a count above the cap allocates nothing.
  if (count > NetworkSettings().maxrecordspermessage) {
    sender->droppedlines.Warn("Dropped an entity list of " + std::to_string(count) + " records");
    return;
  }
  // Read every record before making anything: a message that ends early changes nothing.
  entityrecords_.resize(size_t(count));
  int read = 0;
  bool unknown = false;
  // Reading stops at the first record that is neither a model nor a controller, and the records
  // before it are kept: count 3 with the second unknown leaves read = 1.
  while (read < count) {
    ReadEntityRecord(&body, entityrecords_[size_t(read)]);
    const int classcode = entityrecords_[size_t(read)].classcode;
    if (classcode != kNetClassModel && classcode != kNetClassController) {
      unknown = true;
      break;
    }
    ++read;
  }
  if (unknown) sender->droppedlines.Warn("Unknown entity type");
  // The receive loop takes no list while records wait; only direct callers of
  // ReceiveDatagram can pile lists up, and no more records wait than one list may hold.
  if (waitingrecords_.size() + size_t(read) > size_t(NetworkSettings().maxrecordspermessage)) {
    sender->droppedlines.Warn("Dropped an entity list of " + std::to_string(read) +
                              " records: " + std::to_string(waitingrecords_.size()) + " wait already");
    return;
  }
  // Each record keeps a Ref to its sender, so MakeWaitingEntities can still check an end that has
  // gone meanwhile.
  for (int i = 0; i < read; ++i)
    waitingrecords_.push_back({Ref<TTerminal>(sender), std::move(entityrecords_[size_t(i)])});
  MakeWaitingEntities();
}

int TTerminal::TableEntities(const TTerminal* record) {
  if (!record) return 0;
  const std::vector<Ref<TEntity>>& table = record->networkentities;
  return int(std::count_if(table.begin(), table.end(), [](const Ref<TEntity>& e) { return bool(e); }));
}

void TTerminal::MakeWaitingEntities() {
  const int allowance = NetworkSettings().maxentitiesperupdate;
  TTerminal* counted = nullptr;
  // owned counts the current sender's table and is recounted when the sender changes; total is
  // counted once, then kept current by ApplyEntityRecord.
  int owned = 0, total = -1;
  while (!waitingrecords_.empty() && madethisupdate_ < allowance) {
    // Taken off the queue before it is applied, so a dropped record is gone and is never retried.
    const WaitingRecord waiting = std::move(waitingrecords_.front());
    waitingrecords_.pop_front();
    TTerminal* sender = waiting.sender.get();
    // The end has gone when its peer was cleared or now maps to another record; its waiting
    // records are discarded.
    if (!sender->enetpeer || SenderRecord(sender->enetpeer) != sender) continue;  // that end has gone
    if (sender != counted) {
      counted = sender;
      owned = TableEntities(sender);
    }
    if (total < 0) total = RemoteEntities();
    // Only made entities use up the allowance; dropped records cost nothing.
    if (ApplyEntityRecord(sender, waiting.record, owned, total)) ++madethisupdate_;
  }
}

bool TTerminal::ApplyEntityRecord(TTerminal* sender, const EntityRecord& record, int& owned, int& total) {
  LineLimiter& lines = sender->droppedlines;
  auto drop = [&lines](const std::string& why) {
    lines.Warn(why);
    return false;
  };
  if (!IsFinite(record)) return drop("Dropped an entity record with a number that is not finite");
  if (record.id < 0 || record.id > kMaxNetworkId)
    return drop("Dropped an entity record with id " + std::to_string(record.id));
  std::vector<Ref<TEntity>>& table = sender->networkentities;
  // An id already in use is refused, so a record never replaces an existing entity.
  if (size_t(record.id) < table.size() && table[size_t(record.id)])
    return drop("Dropped an entity record for id " + std::to_string(record.id) + ", which is in use");
  // The per-end limit applies only on a server.
  if (IsServer() && owned >= NetworkSettings().maxentitiesperpeer)
    return drop("Dropped an entity record: " + std::to_string(owned) + " entities from that end already");
  if (total >= NetworkSettings().maxremoteentities)
    return drop("Dropped an entity record: " + std::to_string(total) + " entities from all ends already");
  std::string why;
  Ref<TEntity> entity = MakeRecordEntity(record, why);
  if (!entity) return drop(why);
  ++owned;
  ++total;
  entity->client = sender;
  entity->networked = 1;
  // Grows the table to reach the id: id 5 in a table of 2 makes 6 slots, with 2 to 4 Null.
  if (size_t(record.id) >= table.size()) table.resize(size_t(record.id) + 1);
  table[size_t(record.id)] = entity;
  entity->remotenetworkid = record.id;
  // The pose is set before SyncEntity, so the record a server forwards carries it.
  entity->SetPositionf(record.position.x, record.position.y, record.position.z, 1);
  entity->owner = sender;
  entity->SetQuat(Quatf::FromEuler(record.rotation), 1);
  // A server also gives the entity a slot in its own table and relays it to every other client.
  if (IsServer()) {
    SyncEntity(entity.get(), 0, sender);
    entity->owner = sender;
  }
  return true;
}

void TTerminal::ReceivePhysics(TTerminal* sender, TPacket& body) {
  if (!TakesEntitiesFrom(sender)) {
    LimiterFor(sender).Warn("Dropped a physics update from an end that has not joined");
    return;
  }
  const int count = body.ReadShort();
  // Read in the order AssemblePhysicsPacket writes them: count, sequence, rate.
  const int sequence = body.ReadInt();
  const float rate = ClampRate(body.ReadByte());
  if (count > NetworkSettings().maxrecordspermessage) {
    sender->droppedlines.Warn("Dropped a physics update of " + std::to_string(count) + " records");
    return;
  }
  motionrecords_.resize(size_t(count));
  // Every record is read before any is applied, so a short message changes nothing.
  for (MotionRecord& record : motionrecords_) ReadMotionRecord(&body, record);

  Ref<TPacket> relay;
  // A server forwards what it applies under its own header and sequence; the count at offset 0 is
  // set afterwards.
  if (IsServer()) {
    relay = Reuse(relaypacket_);
    relay->WriteShort(0);
    relay->WriteInt(physicssenditerator);
    relay->WriteByte(int(rate));
    physicssenditerator = Next(physicssenditerator);
  }
  // A server keeps one last sequence per client record; a client keeps one for its server.
  int& last = IsServer() ? sender->physicsreceiveiterator : physicsreceiveiterator;
  // Stale and repeated sequences are dropped: with last 40, sequences 39 and 40 are refused and 41
  // is taken.
  if (sequence <= last) {
    sender->droppedlines.Log("Out of sync " + std::to_string(sequence) + ", " + std::to_string(last), 0);
    return;
  }
  last = sequence;
  sender->receiverate = rate;
  if (!IsServer()) sendrate = rate;  // a client sends at its server's rate
  int applied = 0;
  for (const MotionRecord& record : motionrecords_)
    if (ApplyMotionRecord(sender, record, rate, relay.get())) ++applied;
  if (relay) {
    // The relay's count is the number of records applied and written.
    relay->Bank()->PokeShort(0, applied);
    Relay(sender, kMsgPhysics, relay.get(), kNetUnsequenced, 2);
  }
}

bool TTerminal::ApplyMotionRecord(TTerminal* sender, const MotionRecord& record, float rate, TPacket* relay) {
  TEntity* e = sender->GetRemoteNetworkEntity(record.id);
  // Missing ids, freed entities and entities this terminal owns are skipped, so an echo of its own
  // entities never moves them.
  if (!e || e->IsFreed() || e->owner.get() == this) return false;
  if (!IsFinite(record)) {
    sender->droppedlines.Warn("Dropped a motion record with a number that is not finite");
    return false;
  }
  const int now = NetMillisecs();
  const Quatf next = Quatf::FromEuler(record.rotation);
  if (record.snap) {
    // Put there at once, and kept there: the interpolation starts from the new pose.
    e->SetPositionf(record.position.x, record.position.y, record.position.z, 1);
    e->SetQuat(next, 1);
  }
  // The blend starts from where the entity is now, so a new record causes no jump.
  e->networkprevtime = now;
  SetVec(e->networkprevposition, e->WorldPosition());
  e->RefreshLocalOrientation();
  SetQuat(e->networkprevquat, e->quaternion);
  // The next pose is due one send interval later: at rate 30, 1000 / 30 truncates to 33 ms.
  e->networknexttime = now + int(1000.0f / rate);
  SetVec(e->networknextposition, record.position);
  SetQuat(e->networknextquat, next);
  // Relayed under the server's own id, which the other clients learned from the SyncEntity relay.
  if (relay) WriteMotionRecord(relay, e->localnetworkid, record.snap, record.position, record.rotation);
  return true;
}

void TTerminal::ReceiveRemoval(TTerminal* sender, TPacket& body) {
  if (!TakesEntitiesFrom(sender)) {
    LimiterFor(sender).Warn("Dropped an entity removal from an end that has not joined");
    return;
  }
  const int id = body.ReadInt();
  // The Ref keeps the entity alive after its slot is cleared below.
  Ref<TEntity> e(sender->GetRemoteNetworkEntity(id));
  if (!e) {
    sender->droppedlines.Warn("Entity does not exist " + std::to_string(id));
    return;
  }
  // Cleared before Free, so later lookups in the sender's table no longer find it.
  sender->networkentities[size_t(id)] = nullptr;
  if (IsServer() && e->terminal.get() == this && GetSyncedEntity(e->localnetworkid) == e.get()) {
    // The other ends hear of it once, by this relay, not again from the free hook.
    const int ownid = e->localnetworkid;
    networkentities[size_t(ownid)] = nullptr;
    // Detached from the free hook, so Free does not announce a second removal.
    e->freefromnetworkcallback = nullptr;
    e->terminal = nullptr;
    e->localnetworkid = -1;
    Ref<TPacket> relay = TPacket::Create();
    relay->WriteInt(ownid);
    Relay(sender, kMsgEntityRemoved, relay.get(), kNetReliable, 0);
  }
  // An entity already freed is not freed again.
  if (!e->IsFreed()) e->Free();
}

}  // namespace gh
