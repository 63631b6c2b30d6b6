// A long lesson: a member keeps only the newest entries as they are and the
// older ones packed, and its snapshot still holds the whole picture.
#include <gtest/gtest.h>

#include "board/BoardAddress.h"
#include "board/BoardSnapshot.h"
#include "board/HeadlessBoard.h"
#include "tests/board/RedisServer.h"

using boardtest::RedisServer;
using boardtest::WaitUntil;

namespace {

constexpr int kWaitMs = 60000;   // upper bound of every wait; normally far shorter

TEST(BoardLogCap, OlderEntriesArePackedAndTheSnapshotStillHoldsThemAll)
{
    INKORA_NEED_REDIS();
    RedisServer server;
    ASSERT_TRUE(server.Start());
    CHeadlessBoard drawer(boardtest::LoopbackBoard(server.Port()), 160, 120);
    drawer.Start();
    const size_t total = 2 * kAppliedUnpacked + 300;
    for (size_t i = 0; i < total; ++i) {
        const int x = int(i % 157), y = int((i * 7) % 113);
        drawer.Send({ColorOp(uint32_t(i * 2654435761u) & 0xFFFFFF), StrokeOp(OpKind::Dot, x, y, 0)});
    }
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().Pending() == 0 && drawer.AppliedCount() == total; },
                          [&] { drawer.Pump(); }));
    // Bounded unpacked: the newest at least kAppliedUnpacked, never twice that.
    EXPECT_GE(drawer.Applied().size(), kAppliedUnpacked);
    EXPECT_LT(drawer.Applied().size(), 2 * kAppliedUnpacked);
    EXPECT_GT(drawer.PackedBytes(), 0u);
    EXPECT_LT(drawer.PackedBytes(), total * 40);   // packed well below the entries' own size
    EXPECT_FALSE(drawer.SnapshotsGivenUp());

    drawer.WriteSnapshot();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return drawer.Client().SnapshotsWritten() == 1; }, [] {}));
    EXPECT_EQ(server.Run({"XLEN", BoardStreamKey("lesson")}), "0");
    // A late joiner reads every entry from the snapshot and draws the same.
    CHeadlessBoard late(boardtest::LoopbackBoard(server.Port()), 160, 120);
    late.Start();
    ASSERT_TRUE(WaitUntil(kWaitMs, [&] { return late.AppliedCount() == total; }, [&] { late.Pump(); }));
    EXPECT_EQ(std::vector<BYTE>(late.Bits(), late.Bits() + late.SurfaceBytes()),
              std::vector<BYTE>(drawer.Bits(), drawer.Bits() + drawer.SurfaceBytes()));
    EXPECT_EQ(late.LastAppliedId(), drawer.LastAppliedId());
}

} // namespace
