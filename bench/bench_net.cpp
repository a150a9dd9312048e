// Networking on loopback.
// 1. A ping round trip through TClient and TServer (message 3 out, 4 back, each 5
//    bytes, handled by their receive loops) against two raw ENet hosts exchanging the
//    same 5 bytes with the same polling, in alternating rounds (which side goes first
//    alternates too), each pong checked (one per ping, with the ping's stamp; the
//    engine's also with the server's address); the ratio is reported.
// 2. A server with 256 clients, each sending 30 reliable messages a second for 10 s:
//    every message is counted at the server's hook (none may be lost); the server's
//    Update time per frame and the allocations per message inside it (ENet's, counted by
//    its allocation callbacks, and the rest of the process's, the engine's) are reported.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "allocation_count.h"
#include "alternating_rounds.h"
#include "net/client.h"
#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "net/server.h"
#include "platform/object.h"

namespace {

using gh::Ref;
using gh::TClient;
using gh::TPacket;
using gh::TServer;
using Clock = std::chrono::steady_clock;

long long enetallocations = 0;

void StartENet() {
  static const bool started = [] {
    ENetCallbacks callbacks{};
    callbacks.malloc = [](size_t n) {
      ++enetallocations;
      return std::malloc(n);
    };
    callbacks.free = std::free;
    callbacks.no_memory = std::abort;
    return enet_initialize_with_callbacks(ENET_VERSION, &callbacks) == 0;
  }();
  if (!started) std::abort();
}

int PortBase() { return 30000 + int(getpid() % 1000) * 32; }

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// ---- Ping round trip ------------------------------------------------------------------

struct RawPair {
  ENetHost* server = nullptr;
  ENetHost* client = nullptr;
  ENetPeer* peer = nullptr;  // the client's peer of the server
  RawPair() {
    ENetAddress a{ENET_HOST_ANY, 0};
    ENetAddress any = a;
    // The same host set-up as the engine's: 64 peers for a server on a port range, 32 for
    // a client (ENet walks every peer slot on each service call).
    server = enet_host_create(&any, 64, 8, 0, 0);
    client = enet_host_create(&any, 32, 8, 0, 0);
    enet_address_set_host(&a, "127.0.0.1");
    a.port = server->address.port;
    peer = enet_host_connect(client, &a, 8, 0);
    bool up = false;
    ENetEvent e;
    while (!up) {
      enet_host_service(server, &e, 1);
      if (enet_host_service(client, &e, 1) > 0 && e.type == ENET_EVENT_TYPE_CONNECT) up = true;
    }
  }
  ~RawPair() {
    enet_host_destroy(client);
    enet_host_destroy(server);
  }
  // 5 bytes out, the same 5 back with the id changed, polled as the receive loops poll:
  // each host until it has no event left.
  // 1 when the pong that came back carries the ping's stamp.
  int RoundTrip(int stamp) {
    unsigned char ping[5] = {3};
    std::memcpy(ping + 1, &stamp, 4);
    enet_peer_send(peer, 0, enet_packet_create(ping, 5, 0));
    for (;;) {
      ENetEvent e;
      while (enet_host_service(server, &e, 0) > 0) {
        if (e.type != ENET_EVENT_TYPE_RECEIVE) continue;
        unsigned char pong[5];
        std::memcpy(pong, e.packet->data, 5);
        pong[0] = 4;
        enet_peer_send(e.peer, 0, enet_packet_create(pong, 5, 0));
        enet_packet_destroy(e.packet);
      }
      // Like a receive loop: everything waiting is taken before the pong counts.
      bool pong = false, stamped = false;
      while (enet_host_service(client, &e, 0) > 0) {
        if (e.type == ENET_EVENT_TYPE_RECEIVE) {
          if (e.packet->data[0] == 4) {
            pong = true;
            stamped = std::memcmp(e.packet->data + 1, &stamp, 4) == 0;
          }
          enet_packet_destroy(e.packet);
        }
      }
      if (pong) return stamped ? 1 : 0;
    }
  }
};

struct EnginePair {
  Ref<TServer> server;
  Ref<TClient> client;
  int pongs = 0;
  // The last pong's body: the ping's stamp, then the address it came from.
  int pongStamp = 0, pongPort = 0, pongSize = 0;
  EnginePair() {
    server = TServer::Create(PortBase(), 16);
    client = TClient::Create(0, 1);
    client->SetName("pinger");
    client->callback = [this](TClient*, int id, TPacket* packet) {
      if (id != gh::kMsgPong) return 0;
      ++pongs;
      pongSize = int(packet->Size());
      pongStamp = packet->ReadInt();
      packet->ReadInt();  // the server's address
      pongPort = packet->ReadInt();
      return 0;
    };
    client->Connect(0, server->port);
    while (!client->joined) {
      server->Update();
      client->Update();
    }
  }
  ~EnginePair() {
    client->Free();
    server->Free();
  }
  // 1 when one pong came back with the ping's stamp (the clock's milliseconds when it
  // was sent) and the server's port.
  int RoundTrip() {
    const int before = pongs;
    const int notBefore = gh::NetMillisecs();
    client->Ping(0, 0);
    const int notAfter = gh::NetMillisecs();
    while (pongs == before) {
      server->Update();
      client->Update();
    }
    const bool stamped = pongSize == 12 && pongStamp - notBefore >= 0 && notAfter - pongStamp >= 0 &&
                         pongPort == server->port;
    return pongs - before == 1 && stamped ? 1 : 0;
  }
};

// The thread's processor time (system calls included): both sides run on this thread,
// so this is their work, without the waits a loaded machine adds to the wall clock.
double ThreadSeconds() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_PingRoundTrip(benchmark::State& state) {
  StartENet();
  RawPair raw;
  EnginePair engine;
  double rawTime = 0, engineTime = 0;
  int stamp = 0;
  auto rawSide = [&] {
    const double t0 = ThreadSeconds();
    const int pongs = raw.RoundTrip(++stamp);
    rawTime += ThreadSeconds() - t0;
    return pongs;
  };
  auto engineSide = [&] {
    const double t0 = ThreadSeconds();
    const int pongs = engine.RoundTrip();
    engineTime += ThreadSeconds() - t0;
    return pongs;
  };
  bool answered = true;
  bench::AlternatingRounds(state, engineSide, rawSide,
                           [&](int e, int r) { answered = answered && e == 1 && r == 1; });
  if (!answered) state.SkipWithError("a ping was not answered by exactly one pong with its stamp");
  const double n = double(state.iterations());
  state.counters["raw_cpu_us"] = rawTime / n * 1e6;
  state.counters["engine_cpu_us"] = engineTime / n * 1e6;
  state.counters["engine/raw"] = engineTime / rawTime;
}
BENCHMARK(BM_PingRoundTrip)->Unit(benchmark::kMicrosecond);

// ---- 256 clients at 30 messages a second ----------------------------------------------------

void BM_ServerWith256Clients(benchmark::State& state) {
  StartENet();
  constexpr int kClients = 256, kRate = 30, kSeconds = 10, kMessage = 0x40;
  for (auto _ : state) {
    Ref<TServer> server = TServer::Create(PortBase() + 16, 16, kClients);
    long long received = 0;
    server->callback = [&](TServer*, TClient*, int id, TPacket*) {
      received += id == kMessage;
      return 0;
    };
    std::vector<Ref<TClient>> clients;
    for (int i = 0; i < kClients; ++i) {
      clients.push_back(TClient::Create(0, 1));
      clients.back()->SetName("player" + std::to_string(i));
      clients.back()->Connect(0, server->port);
    }
    for (bool all = false; !all;) {
      server->Update();
      all = true;
      for (auto& c : clients) {
        c->Update();
        all = all && c->joined;
      }
    }
    Ref<TPacket> body = TPacket::Create();
    body->WriteInt(0);
    body->WriteFloat(1.5f);
    body->WriteLine("move");
    long long sent = 0, frames = 0;
    std::vector<long long> perclient(kClients);
    long long engineAllocs = 0, enetAllocs = 0;
    Clock::duration updateTime{};
    const Clock::time_point start = Clock::now();
    const Clock::time_point end = start + std::chrono::seconds(kSeconds);
    auto serverUpdate = [&] {
      const long long a0 = bench::g_allocations.load(), e0 = enetallocations;
      const Clock::time_point t0 = Clock::now();
      server->Update();
      updateTime += Clock::now() - t0;
      // The counter sees ENet's mallocs too: they are reported apart.
      engineAllocs += bench::g_allocations.load() - a0 - (enetallocations - e0);
      enetAllocs += enetallocations - e0;
      ++frames;
    };
    while (Clock::now() < end) {
      // Each client's sends are spread evenly over the second, staggered by client.
      const double elapsed = Seconds(Clock::now() - start);
      for (int i = 0; i < kClients; ++i) {
        const long long due = (long long)((elapsed + double(i) / kClients / kRate) * kRate);
        long long& mine = perclient[size_t(i)];
        while (mine < due && mine < kRate * kSeconds) {
          clients[size_t(i)]->Send(kMessage, body.get(), gh::kNetReliable, 0);
          ++mine;
          ++sent;
        }
        clients[size_t(i)]->Update();
      }
      serverUpdate();
    }
    const Clock::time_point drainEnd = Clock::now() + std::chrono::seconds(5);
    while (received < sent && Clock::now() < drainEnd) {
      for (auto& c : clients) c->Update();
      serverUpdate();
    }
    state.counters["sent"] = double(sent);
    state.counters["lost"] = double(sent - received);
    state.counters["update_us_per_frame"] = Seconds(updateTime) / double(frames) * 1e6;
    state.counters["frames"] = double(frames);
    state.counters["engine_allocs_per_msg"] = double(engineAllocs) / double(received);
    state.counters["enet_allocs_per_msg"] = double(enetAllocs) / double(received);
    for (auto& c : clients) c->Free();
    server->Free();
    gh::GCCollect();
  }
}
BENCHMARK(BM_ServerWith256Clients)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
