// What a hostile peer can send: every malformed or unauthorised message is dropped
// with a warning at most, nothing ends the program or shows a box, the state stays as
// it was and the server goes on answering. Ends with a seeded fuzz run of the message
// handlers (under the sanitizers in `make asan-test`).
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

#include "net/net_settings.h"
#include "scene/world.h"
#include "scene/world_commands.h"
#include "tests/net/message_driver.h"
#include "tests/net/net_test_support.h"
#include "tools/net_message_seeds.h"

namespace gh {
namespace {

using test::RawPeer;
namespace nt = tools;

std::string Ping() {
  std::string s = "\x03";
  nt::NetPut32(s, 4242);
  return s;
}

// The server's answer to Ping().
std::string Pong() {
  std::string s = Ping();
  s[0] = '\x04';
  return s;
}

std::string EntityList(const std::vector<std::string>& records, int count = -1) {
  std::string s = "\x10";
  nt::NetPut16(s, count >= 0 ? count : int(records.size()));
  for (const std::string& r : records) s += r;
  return s;
}

std::string Physics(int count, int sequence, int rate, const std::string& records) {
  std::string s = "\x11";
  nt::NetPut16(s, count);
  nt::NetPut32(s, uint32_t(sequence));
  nt::NetPut8(s, rate);
  return s + records;
}

std::string Removal(int id) {
  std::string s = "\x12";
  nt::NetPut32(s, uint32_t(id));
  return s;
}

class HostilePeerTest : public test::NetWorldTest {
protected:
  void SetUp() override {
    test::NetWorldTest::SetUp();
    ASSERT_TRUE(raw.Connect(server->port, {server.get()}));
  }
  void JoinRaw(const std::string& name, RawPeer* peer = nullptr) {
    std::string join = "\x05\x11";
    join += '\0';
    (peer ? peer : &raw)->Send(join + name + "\r\n");
    ASSERT_TRUE(Pump([&] { return server->FindClientByName(name) != nullptr; }, 3000, {&raw, peer ? peer : &raw}));
  }
  // Sends the datagrams, then checks that the server still answers a ping.
  void SendAndCheckAlive(const std::vector<std::string>& datagrams, int channel = 0) {
    for (const std::string& d : datagrams) raw.Send(d, channel);
    const size_t before = raw.received.size();
    raw.Send(Ping());
    ASSERT_TRUE(Pump(
        [&] {
          for (size_t i = before; i < raw.received.size(); ++i)
            if (raw.received[i] == Pong()) return true;
          return false;
        },
        3000, {&raw}));
  }
  size_t RawTableSize() {
    TClient* r = server->FindClientByName("raw");
    return r ? r->networkentities.size() : 0;
  }
  static int TableCount(const TTerminal* record) {
    int n = 0;
    if (record)
      for (auto& e : record->networkentities) n += bool(e);
    return n;
  }
  int RawEntities(const std::string& name = "raw") { return TableCount(server->FindClientByName(name)); }
  // The entities of every client record.
  int AllEntities() {
    int n = 0;
    for (Object* o : *server->clients) n += TableCount(static_cast<TClient*>(o));
    return n;
  }

  RawPeer raw;
};

TEST_F(HostilePeerTest, APeerThatHasNotJoinedIsHeardOnlyForPingJoinAndLeave) {
  testing::internal::CaptureStderr();
  SendAndCheckAlive({EntityList({nt::NetControllerRecord(0, 1, 1, 0)}), Physics(0, 5, 30, ""), Removal(0),
                     "\x07\x00hi\r\n", "\x09newname\r\n", "\x04\x01\x02\x03\x04",
                     "\x40"
                     "custom"});
  EXPECT_EQ(testing::internal::GetCapturedStderr().find("Entity does not exist"), std::string::npos);
  EXPECT_EQ(server->clients->Count(), 0);
  EXPECT_EQ(server->networkentities.size(), 0u);
  EXPECT_TRUE(serverseen.empty());  // no hook for any of them
}

TEST_F(HostilePeerTest, EmptyTruncatedAndLyingMessagesChangeNothing) {
  JoinRaw("raw");
  AddClient("bert");
  SendAndCheckAlive({
      "",      // empty datagram
      "\x05",  // join without a body
      "\x07\x03"
      "text\r\n",                                                          // chat naming 3, none follow
      "\x09",                                                              // rename without a name
      "\x04\x01",                                                          // pong, half an int
      std::string("\x04\x00\x00\x00\x80", 5),                              // pong stamped INT_MIN
      EntityList({}, 5),                                                   // 5 records announced, none there
      EntityList({nt::NetControllerRecord(0, 1, 1, 0)}, 65535),            // 65535 announced, one there
      EntityList({nt::NetControllerRecord(0, 1, 1, 0).substr(0, 20)}, 1),  // a record cut short
      Physics(3, 9, 30, nt::NetMotionRecord(0, 0, 1)),                     // 3 announced, one there
      "\x11\x01",                                                          // physics header cut short
      "\x12\x01\x02",                                                      // removal id cut short
      std::string(1, '\0'), "\x08", std::string(1, char(255)),             // unused ids
  });
  EXPECT_EQ(RawTableSize(), 0u);
  EXPECT_EQ(server->FindClientByName("raw")->name, "raw");
  EXPECT_EQ(server->clients->Count(), 2);
  EXPECT_EQ(CountId(seen[0], kMsgChat), 0);
}

TEST_F(HostilePeerTest, EntityRecordsOutsideTheRulesAreDropped) {
  JoinRaw("raw");
  const float nan = std::nanf("");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  std::string unknownClass;
  nt::NetPut32(unknownClass, 9);
  nt::NetPut32(unknownClass, 7);
  SendAndCheckAlive({
      EntityList({nt::NetControllerRecord(-1, 1, 1, 0), nt::NetControllerRecord(65536, 1, 1, 0),
                  nt::NetControllerRecord(0x7FFFFFFF, 1, 1, 0)}),  // ids outside 0..65535
      EntityList({nt::NetControllerRecord(1, 1, 1, nan), nt::NetControllerRecord(2, nan, 1, 0),
                  nt::NetControllerRecord(3, 0, 1, 0)}),  // not finite, no size
      EntityList({nt::NetModelRecord(4, "script.lua"), nt::NetModelRecord(5, "../crate.gmf"),
                  nt::NetModelRecord(6, "missing.gmf")}),                   // models refused
      EntityList({unknownClass + nt::NetControllerRecord(7, 1, 1, 0)}, 2),  // unknown class first
      Removal(4000),                                                        // unknown id
      Removal(-3),
  });
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(RawEntities(), 0);
  EXPECT_LE(RawTableSize(), 1u);
  EXPECT_NE(out.find("Unknown entity type"), std::string::npos) << out;
  EXPECT_NE(out.find("Entity does not exist 4000"), std::string::npos) << out;
  EXPECT_EQ(err.find("Entity does not exist"), std::string::npos);  // a log line, no box
}

TEST_F(HostilePeerTest, OnePeerCannotFillTheServer) {
  NetworkSettings().maxentitiesperpeer = 3;
  JoinRaw("raw");
  std::vector<std::string> records;
  for (int id = 0; id < 5; ++id) records.push_back(nt::NetControllerRecord(id * 1000, 1, 1, 0));
  SendAndCheckAlive({EntityList(records), EntityList({nt::NetControllerRecord(0, 1, 1, 0)})});
  EXPECT_EQ(RawEntities(), 3);  // and id 0 was not made twice
  NetworkSettings().maxrecordspermessage = 2;
  SendAndCheckAlive({EntityList({}, 3)});
  EXPECT_EQ(RawEntities(), 3);
}

TEST_F(HostilePeerTest, AllPeersTogetherMakeNoMoreThanTheCapAndFewInOneUpdate) {
  NetSettings& settings = NetworkSettings();
  settings.maxentitiesperpeer = 4;
  settings.maxremoteentities = 6;
  settings.maxentitiesperupdate = 2;
  JoinRaw("raw");
  RawPeer raw2;
  ASSERT_TRUE(raw2.Connect(server->port, {server.get()}));
  JoinRaw("raw2", &raw2);
  std::vector<std::string> five;
  for (int id = 0; id < 5; ++id) five.push_back(nt::NetControllerRecord(id, 1, 1, 0));  // all at one spot
  // Called once after each server Update: the most entities one Update made.
  int most = 0, last = 0;
  auto madeUntil = [&](int total) {
    return [&, total] {
      most = std::max(most, AllEntities() - last);
      last = AllEntities();
      return last >= total;
    };
  };
  raw.Send(EntityList(five));
  ASSERT_TRUE(Pump(madeUntil(4), 5000, {&raw, &raw2}));
  SendAndCheckAlive({});
  EXPECT_EQ(RawEntities("raw"), 4);  // its own cap
  raw2.Send(EntityList(five));
  ASSERT_TRUE(Pump(madeUntil(6), 5000, {&raw, &raw2}));
  Settle(100, {&raw, &raw2});
  EXPECT_EQ(RawEntities("raw2"), 2);  // the cap of all ends together
  EXPECT_EQ(most, 2);
  // A removal makes room again.
  SendAndCheckAlive({Removal(0), EntityList({nt::NetControllerRecord(9, 1, 1, 0)})});
  EXPECT_NE(server->FindClientByName("raw")->GetRemoteNetworkEntity(9), nullptr);
  EXPECT_EQ(AllEntities(), 6);
}

TEST_F(HostilePeerTest, APeerThatFloodsWithTheDefaultCapsLeavesRoomForTheOthers) {
  const NetSettings& settings = NetworkSettings();
  ASSERT_LE(settings.maxentitiesperpeer * 4, settings.maxremoteentities);
  JoinRaw("raw");
  RawPeer raw2;
  ASSERT_TRUE(raw2.Connect(server->port, {server.get()}));
  JoinRaw("raw2", &raw2);
  std::vector<std::string> flood, few;
  for (int id = 0; id < settings.maxremoteentities; ++id) flood.push_back(nt::NetControllerRecord(id, 1, 1, 0));
  for (int id = 0; id < 10; ++id) few.push_back(nt::NetControllerRecord(id, 1, 1, 0));
  testing::internal::CaptureStdout();
  raw.Send(EntityList(flood));
  ASSERT_TRUE(Pump([&] { return RawEntities("raw") == settings.maxentitiesperpeer; }, 20000, {&raw, &raw2}));
  raw2.Send(EntityList(few));
  ASSERT_TRUE(Pump([&] { return RawEntities("raw2") == 10; }, 20000, {&raw, &raw2}));
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(RawEntities("raw"), settings.maxentitiesperpeer);
}

// The cap of all ends together holds inside one list, not only between lists.
TEST_F(HostilePeerTest, TheTotalCapStopsAListPartWay) {
  NetSettings& settings = NetworkSettings();
  settings.maxentitiesperpeer = 100;
  settings.maxremoteentities = 4;
  JoinRaw("raw");
  std::vector<std::string> three, ten;
  for (int id = 0; id < 3; ++id) three.push_back(nt::NetControllerRecord(id, 1, 1, 0));
  for (int id = 10; id < 20; ++id) ten.push_back(nt::NetControllerRecord(id, 1, 1, 0));
  SendAndCheckAlive({EntityList(three)});
  ASSERT_EQ(RawEntities(), 3);
  testing::internal::CaptureStdout();
  SendAndCheckAlive({EntityList(ten)});
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(RawEntities(), 4);
}

// An owner's hook that runs Update while the records of a list wait: the entities made
// in the nested Update count toward the allowance of the one around it.
TEST_F(HostilePeerTest, AnUpdateInsideAHookSharesTheAllowanceOfTheUpdateAroundIt) {
  NetworkSettings().maxentitiesperupdate = 2;
  JoinRaw("raw");
  bool nested = false;
  server->callback = [&nested](TServer* s, TClient*, int id, TPacket*) {
    if (id == 0x40 && !nested) {
      nested = true;
      s->Update();
    }
    return 0;
  };
  // All three wait in the server's host before it takes the first.
  raw.Send(EntityList({nt::NetControllerRecord(0, 1, 1, 0), nt::NetControllerRecord(1, 1, 1, 0),
                       nt::NetControllerRecord(2, 1, 1, 0)}));
  raw.Send("\x40");
  raw.Send(EntityList({nt::NetControllerRecord(10, 1, 1, 0), nt::NetControllerRecord(11, 1, 1, 0),
                       nt::NetControllerRecord(12, 1, 1, 0)}));
  int most = 0, last = 0;
  ASSERT_TRUE(Pump(
      [&] {
        most = std::max(most, AllEntities() - last);
        last = AllEntities();
        return last == 6;
      },
      5000, {&raw}));
  EXPECT_TRUE(nested);
  EXPECT_EQ(most, 2);
}

TEST_F(HostilePeerTest, MessagesBehindWaitingRecordsWaitTooAndAKickDropsTheRecords) {
  NetworkSettings().maxentitiesperupdate = 1;
  JoinRaw("raw");
  testing::internal::CaptureStdout();
  raw.Send(EntityList({nt::NetControllerRecord(0, 1, 1, 0), nt::NetControllerRecord(1, 1, 1, 0),
                       nt::NetControllerRecord(2, 1, 1, 0)}));
  SendAndCheckAlive({Removal(2), Physics(1, 1, 30, nt::NetMotionRecord(1, 1, 7))});
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(out.find("Entity does not exist"), std::string::npos) << out;
  Ref<TClient> record(server->FindClientByName("raw"));
  EXPECT_EQ(RawEntities(), 2);
  EXPECT_EQ(record->GetRemoteNetworkEntity(2), nullptr);
  ASSERT_NE(record->GetRemoteNetworkEntity(1), nullptr);
  EXPECT_NEAR(record->GetRemoteNetworkEntity(1)->WorldPosition().x, 7, 1e-4f);
  // A client kicked while its records wait: none of them is made afterwards.
  raw.Send(EntityList({nt::NetControllerRecord(3, 1, 1, 0), nt::NetControllerRecord(4, 1, 1, 0),
                       nt::NetControllerRecord(5, 1, 1, 0)}));
  ASSERT_TRUE(Pump([&] { return record->GetRemoteNetworkEntity(3) != nullptr; }, 5000, {&raw}));
  server->Kick(record.get());
  Settle(100, {&raw});
  EXPECT_TRUE(record->networkentities.empty());
}

TEST_F(HostilePeerTest, ReceivedRatesAreClampedAndNeverTakenByTheServer) {
  JoinRaw("raw");
  SendAndCheckAlive({EntityList({nt::NetControllerRecord(0, 1, 1, 0)})});
  TEntity* e = server->FindClientByName("raw")->GetRemoteNetworkEntity(0);
  ASSERT_NE(e, nullptr);
  SendAndCheckAlive({Physics(1, 1, 0, nt::NetMotionRecord(0, 0, 5))}, 2);
  EXPECT_EQ(e->networknexttime - e->networkprevtime, 1000);  // rate 1
  SendAndCheckAlive({Physics(1, 2, 255, nt::NetMotionRecord(0, 0, 6))}, 2);
  EXPECT_EQ(e->networknexttime - e->networkprevtime, 16);  // rate 60
  EXPECT_EQ(server->sendrate, 30);
  // Infinite coordinates skip the record; the next one still applies.
  const float inf = 1.0f / 0.0f;
  SendAndCheckAlive({Physics(2, 3, 30, nt::NetMotionRecord(0, 1, inf) + nt::NetMotionRecord(0, 1, 8))}, 2);
  EXPECT_NEAR(e->WorldPosition().x, 8, 1e-4f);
  // A sequence far ahead shuts the peer out until it joins again; the lines stay few.
  testing::internal::CaptureStdout();
  std::vector<std::string> stale;
  for (int i = 0; i < 50; ++i)
    stale.push_back(Physics(1, i == 0 ? 0x7FFFFFFF : 10 + i, 30, nt::NetMotionRecord(0, 1, 9)));
  SendAndCheckAlive(stale, 2);
  const std::string out = testing::internal::GetCapturedStdout();
  size_t lines = 0;
  for (size_t at = out.find("Out of sync"); at != std::string::npos; at = out.find("Out of sync", at + 1)) ++lines;
  EXPECT_GE(lines, 1u);
  EXPECT_LE(lines, size_t(LineLimiter::kLinesPerSecond) * 4);
}

TEST_F(HostilePeerTest, JunkPingFloodsAndOversizedDatagramsLeaveTheServerAnswering) {
  // Datagrams that are no ENet at all, one larger than ENet's receive buffer among them.
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(server->port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::mt19937 random(7);
  for (int i = 0; i < 200; ++i) {
    std::string junk(size_t(1 + random() % (i == 100 ? 9000 : 600)), '\0');
    for (char& c : junk) c = char(random());
    sendto(fd, junk.data(), junk.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
  close(fd);
  // A ping flood, and a message larger than the server takes.
  std::vector<std::string> flood(2000, Ping());
  flood.push_back(std::string(3 * 1024 * 1024, '\x40'));
  SendAndCheckAlive(flood);
  EXPECT_EQ(server->enethost->maximumPacketSize, size_t(NetworkSettings().maxpacketbytes));
  TClient* b = AddClient("bert");
  EXPECT_EQ(b->joined, 1);
}

TEST_F(HostilePeerTest, AHookThatFreesTheServerEndsTheReceiveLoop) {
  JoinRaw("raw");
  server->callback = [](TServer* s, TClient*, int id, TPacket*) {
    if (id == 0x40) s->Free();
    return 0;
  };
  raw.Send(
      "\x40"
      "bye");
  raw.Send(
      "\x40"
      "again");
  ASSERT_TRUE(Pump([&] { return !server->enethost; }, 3000, {&raw}));
  EXPECT_THROW(server->Update(), EngineError);  // "Can't update a remote server."
}

// Mutations of the seed messages fed to the handlers of a live session.
TEST(MessageFuzzTest, SeededRunOfTheMessageHandlers) {
  {
    test::MessageDriver driver;
    ASSERT_TRUE(driver.Ready());
    std::vector<std::string> seeds;
    for (const auto& [name, bytes] : tools::NetMessageSeeds()) seeds.push_back(bytes);
    std::mt19937 random(20240611);
    testing::internal::CaptureStdout();
    for (int round = 0; round < 4000; ++round) {
      std::string d = std::string(1, char(random() % 3)) + seeds[random() % seeds.size()];
      const int edits = int(random() % 4);
      for (int k = 0; k < edits && d.size() > 1; ++k) {
        const size_t at = 1 + random() % (d.size() - 1);
        switch (random() % 4) {
          case 0: d[at] = char(random()); break;                          // a byte changed
          case 1: d.resize(at); break;                                    // cut short
          case 2: d.insert(at, 1 + random() % 8, char(random())); break;  // bytes added
          case 3: d[at] ^= char(1 << (random() % 8)); break;              // one bit flipped
        }
      }
      driver.Feed(reinterpret_cast<const uint8_t*>(d.data()), d.size());
    }
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(driver.Fed(), 4000);
    EXPECT_TRUE(driver.ServerAnswers());
  }
  currentworld = nullptr;
  GCCollect();
}

}  // namespace
}  // namespace gh
