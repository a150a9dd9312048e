#pragma once
// Helpers of the network tests: loopback hosts on ports of this process's own range, a
// pump that updates terminals until something happens, a raw ENet peer that sends
// whatever bytes a test gives it, hooks that record what reached the owners, and an
// injectable millisecond clock.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_module.h"
#include "foundation/engine_globals.h"
#include "net/client.h"
#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "net/net_settings.h"
#include "net/server.h"
#include "physics/world_creation.h"
#include "platform/clock.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/net/open_throttle.h"

namespace gh::test {

inline void StartENetOnce() {
  static const bool started = [] {
    enet_initialize();
    return true;
  }();
  (void)started;
}

// The first of 32 ports that this test process tries; parallel processes get other ranges.
inline int PortBase() { return 20000 + int(getpid() % 1000) * 32; }

// A message as a hook saw it.
struct Seen {
  int id = 0;
  std::string from;   // the client record's name (server hooks)
  std::string bytes;  // the packet's bytes ("" for none)
  bool hadpacket = false;
};

inline std::string Bytes(TPacket* p) {
  if (!p) return "";
  return std::string(reinterpret_cast<const char*>(p->Bank()->Buf()), size_t(p->Bank()->Size()));
}

inline std::string Line(const std::string& text) { return text + "\r\n"; }

inline void Record(std::vector<Seen>& log, int id, const std::string& from, TPacket* p) {
  log.push_back(Seen{id, from, Bytes(p), p != nullptr});
}

// Counts the entries of a log with that id.
inline int CountId(const std::vector<Seen>& log, int id) {
  int n = 0;
  for (const Seen& s : log) n += s.id == id;
  return n;
}

// The injectable clock, for the tests that drive time themselves.
inline int fakenow = 0;
inline int FakeClock() { return fakenow; }

// A host that speaks raw ENet to a server: any bytes, any count, no protocol.
class RawPeer {
public:
  RawPeer() {
    host = enet_host_create(nullptr, 1, 8, 0, 0);
    OpenThrottles(host);
  }
  ~RawPeer() {
    if (host) enet_host_destroy(host);
  }
  // Connects and waits (pumping the others too) until the connection is up.
  bool Connect(int port, std::initializer_list<TTerminal*> others);
  void Send(const std::string& bytes, int channel = 0, int flags = ENET_PACKET_FLAG_RELIABLE) {
    ENetPacket* p = enet_packet_create(bytes.data(), bytes.size(), enet_uint32(flags));
    enet_peer_send(peer, enet_uint8(channel), p);
    enet_host_flush(host);
  }
  // Takes what arrived; returns the datagrams' bytes.
  void Service() {
    ENetEvent e;
    while (enet_host_service(host, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        received.emplace_back(reinterpret_cast<const char*>(e.packet->data), e.packet->dataLength);
        enet_packet_destroy(e.packet);
      } else if (e.type == ENET_EVENT_TYPE_DISCONNECT) {
        disconnected = true;
      }
    }
  }
  ENetHost* host = nullptr;
  ENetPeer* peer = nullptr;
  std::vector<std::string> received;
  bool disconnected = false;
};

// Updates the terminals (and raw peers' hosts) until done() or the time is up. The time
// is generous: on a loaded machine a loopback exchange can stall for seconds, and a
// goal that is reached costs only the time it takes.
inline bool PumpUntil(std::initializer_list<TTerminal*> terminals, const std::function<bool()>& done,
                      int maxMs = 20000, std::initializer_list<RawPeer*> raws = {}) {
  const int start = Millisecs();
  for (;;) {
    for (TTerminal* t : terminals)
      if (t && t->enethost) t->Update();
    for (RawPeer* r : raws) r->Service();
    if (done()) return true;
    if (Millisecs() - start > maxMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Pumps for a while without a goal: lets everything in flight arrive.
inline void PumpFor(std::initializer_list<TTerminal*> terminals, int ms, std::initializer_list<RawPeer*> raws = {}) {
  PumpUntil(
      terminals, [] { return false; }, ms, raws);
}

inline bool RawPeer::Connect(int port, std::initializer_list<TTerminal*> others) {
  ENetAddress a;
  enet_address_set_host(&a, "127.0.0.1");
  a.port = enet_uint16(port);
  peer = enet_host_connect(host, &a, 8, 0);
  bool up = false;
  const int start = Millisecs();
  while (!up && Millisecs() - start < 3000) {
    for (TTerminal* t : others) t->Update();
    ENetEvent e;
    while (enet_host_service(host, &e, 1) > 0)
      if (e.type == ENET_EVENT_TYPE_CONNECT) up = true;
  }
  return up;
}

// A server and clients on loopback, with every hook recorded.
class NetTest : public ::testing::Test {
protected:
  void SetUp() override {
    StartENetOnce();
    server = TServer::Create(PortBase(), 32);
    ASSERT_TRUE(server);
    server->callback = [this](TServer*, TClient* record, int id, TPacket* p) {
      Record(serverseen, id, record ? record->name : "", p);
      return 0;
    };
  }
  void TearDown() override {
    for (auto& c : clients) {
      if (c->enethost) c->Free();
    }
    clients.clear();
    if (server && server->enethost) server->Free();
    server = nullptr;
    SetNetClock(nullptr);
    GCCollect();
  }

  // A client that connected under `name` and got the server's answer.
  TClient* AddClient(const std::string& name, bool waitForAnswer = true) {
    Ref<TClient> c = TClient::Create(0, 1);
    EXPECT_TRUE(c);
    if (!c) return nullptr;
    c->SetName(name);
    OpenThrottles(c->enethost);
    const size_t index = clients.size();
    seen.emplace_back();
    c->callback = [this, index](TClient*, int id, TPacket* p) {
      Record(seen[index], id, "", p);
      return 0;
    };
    EXPECT_EQ(c->Connect(0, server->port), 1);
    clients.push_back(c);
    if (waitForAnswer) {
      EXPECT_TRUE(Pump([&] { return CountId(seen[index], kMsgJoinAnswer) > 0; }));
    }
    return c.get();
  }

  bool Pump(const std::function<bool()>& done, int maxMs = 20000, std::initializer_list<RawPeer*> raws = {}) {
    const int start = Millisecs();
    for (;;) {
      if (server && server->enethost) server->Update();
      for (auto& c : clients) {
        if (c->enethost) c->Update();
      }
      for (RawPeer* r : raws) r->Service();
      if (done()) return true;
      if (Millisecs() - start > maxMs) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void Settle(int ms = 100, std::initializer_list<RawPeer*> raws = {}) {
    Pump([] { return false; }, ms, raws);
  }

  Ref<TServer> server;
  std::vector<Ref<TClient>> clients;
  std::vector<std::vector<Seen>> seen;  // per client
  std::vector<Seen> serverseen;
};

// The same with a current world in which entities can travel (controllers, and models
// from the test's own files: the engine start-up registers their loader), and the
// network settings restored afterwards.
class NetWorldTest : public NetTest {
protected:
  void SetUp() override {
    InitEngineModule();
    NetTest::SetUp();
    world = CreateWorld();
    ASSERT_TRUE(world);
  }
  void TearDown() override {
    NetTest::TearDown();
    NetworkSettings() = NetSettings();
    if (world) world->Clear();
    world = nullptr;
    currentworld = nullptr;
    GCCollect();
  }
  Ref<TWorld> world;
};

}  // namespace gh::test
