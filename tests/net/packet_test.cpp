// Message bodies and framing: the byte layout peers rely on, half floats, and reads that
// stop at the end of the body.
#include "net/packet.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "net/enet_layer.h"
#include "net/net_clock.h"
#include "tests/net/net_test_support.h"

namespace gh {
namespace {

using test::Bytes;

TEST(PacketTest, ValuesAreLittleEndianAndLinesEndInCarriageReturnLineFeed) {
  Ref<TPacket> p = TPacket::Create();
  p->WriteByte(200);
  p->WriteShort(17);
  p->WriteInt(-2);
  p->WriteFloat16(1.5f);
  p->WriteLine("ab");
  EXPECT_EQ(Bytes(p.get()), std::string("\xC8\x11\x00\xFE\xFF\xFF\xFF\x00\x00\xC0\x3F"
                                        "ab\r\n",
                                        15));
  p->Seek(0);
  EXPECT_EQ(p->ReadByte(), 200);
  EXPECT_EQ(p->ReadShort(), 17);
  EXPECT_EQ(p->ReadInt(), -2);
  EXPECT_EQ(p->ReadFloat16(), 1.5f);
  EXPECT_EQ(p->ReadLine(), "ab");  // CR LF dropped
}

TEST(PacketTest, ReadsPastTheEndRaiseAndCopyKeepsEveryByte) {
  Ref<TPacket> p = TPacket::Create();
  p->WriteShort(5);
  p->Seek(0);
  EXPECT_THROW(p->ReadInt(), StreamReadError);
  p->Seek(1);
  Ref<TPacket> copy = p->Copy();
  EXPECT_EQ(copy->Pos(), 0);
  EXPECT_EQ(Bytes(copy.get()), Bytes(p.get()));
  copy->WriteByte(9);  // the copy has its own bank
  EXPECT_EQ(p->Bank()->Size(), 2);
}

TEST(PacketTest, PackFloat16) {
  struct Case {
    float value;
    int bits;
  } cases[] = {
      {1.0f, 0x3C00},     {-2.0f, 0xC000},  {0.0f, 0},           {-0.0f, 0x8000},      {65504.0f, 0x7BFF},
      {65520.0f, 0x7C00}, {-1e9f, 0xFC00},  {INFINITY, 0x7C00},  {-INFINITY, 0xFC00},  {NAN, 0xFFFF},
      {1e-6f, 0},         {-1e-6f, 0x8000}, {0.333333f, 0x3555}, {1.0009765f, 0x3C01},
  };
  for (const Case& c : cases) EXPECT_EQ(TPacket::PackFloat16(c.value), c.bits) << c.value;
}

TEST(PacketTest, UnpackFloat16) {
  EXPECT_EQ(TPacket::UnpackFloat16(1), std::ldexp(1.0f, -24));
  EXPECT_EQ(TPacket::UnpackFloat16(0x3C00), 1.0f);
  EXPECT_EQ(TPacket::UnpackFloat16(0xC000), -2.0f);
  EXPECT_EQ(TPacket::UnpackFloat16(0x7BFF), 65504.0f);
  EXPECT_TRUE(std::signbit(TPacket::UnpackFloat16(0x8000)));
  EXPECT_EQ(TPacket::UnpackFloat16(0xFC00), -INFINITY);
  EXPECT_TRUE(std::isnan(TPacket::UnpackFloat16(0x7E00)));
  EXPECT_EQ(TPacket::UnpackFloat16(0x03FF), 1023 * std::ldexp(1.0f, -24));
}

TEST(PacketTest, AFramedMessageIsTheIdByteThenTheWholeBody) {
  Ref<TPacket> body = TPacket::Create();
  body->WriteInt(0x04030201);
  body->Seek(2);  // the position does not matter
  ENetPacket* framed = FrameMessage(3, body.get(), 1);
  ASSERT_TRUE(framed);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(framed->data), framed->dataLength), "\x03\x01\x02\x03\x04");
  EXPECT_EQ(framed->flags & ENET_PACKET_FLAG_RELIABLE, ENET_PACKET_FLAG_RELIABLE);
  enet_packet_destroy(framed);
  // An empty body, or none, is the id byte alone.
  Ref<TPacket> empty = TPacket::Create();
  for (TPacket* none : {empty.get(), static_cast<TPacket*>(nullptr)}) {
    framed = FrameMessage(13, none, 0);
    EXPECT_EQ(framed->dataLength, 1u);
    EXPECT_EQ(framed->data[0], 13);
    enet_packet_destroy(framed);
  }
}

// A pong carries back whatever stamp the peer chose: the latency wraps as the clock does.
TEST(PacketTest, ElapsedTimesWrapWithTheClock) {
  EXPECT_EQ(ElapsedMillisecs(1500, 1000), 500);
  EXPECT_EQ(ElapsedMillisecs(5, INT_MIN), INT_MIN + 5);
  EXPECT_EQ(ElapsedMillisecs(INT_MIN + 2, INT_MAX), 3);
  EXPECT_EQ(ElapsedMillisecs(0, 1), -1);
}

}  // namespace
}  // namespace gh
