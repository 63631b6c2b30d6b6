// What the tests of a board with several members share: fast client
// options, addresses, a log capture, waits on a group of members, and random
// multi-finger strokes.
#pragma once

#include <algorithm>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "board/BoardLog.h"
#include "board/HeadlessBoard.h"
#include "tests/board/RedisServer.h"

namespace boardtest {

constexpr int kWidth = 320;
constexpr int kHeight = 200;
constexpr int kWaitMs = 15000;   // upper bound of every wait; normally far shorter

inline BoardClientOptions FastOptions()
{
    return FastBoardOptions();
}

inline BoardAddress Address(int port, const std::string& name = "lesson", const std::string& user = "",
                            const std::string& password = "")
{
    return LoopbackBoard(port, name, user, password);
}

// Collects what the board logs for the length of a test.
struct LogCapture {
    std::mutex mutex;
    std::vector<std::string> lines;
    LogCapture()
    {
        SetBoardLogSink([this](const std::string& line) {
            std::lock_guard lock(mutex);
            lines.push_back(line);
        });
    }
    ~LogCapture() { SetBoardLogSink({}); }
    size_t Count(const std::string& part)
    {
        std::lock_guard lock(mutex);
        return size_t(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
};

using Members = std::vector<std::unique_ptr<CHeadlessBoard>>;

inline void PumpAll(Members& members)
{
    for (auto& member : members)
        member->Pump();
}

inline bool AllConnected(Members& members)
{
    return std::all_of(members.begin(), members.end(),
                       [](auto& m) { return m->Client().State() == BoardState::Connected; });
}

// Quiet: nothing left to send, and every member has drawn `entries` entries.
inline bool Quiet(Members& members, size_t entries)
{
    return std::all_of(members.begin(), members.end(), [&](auto& m) {
        return m->Client().Pending() == 0 && m->Applied().size() == entries;
    });
}

inline std::vector<BYTE> Surface(CHeadlessBoard& member)
{
    return std::vector<BYTE>(member.Bits(), member.Bits() + member.SurfaceBytes());
}

inline size_t InkedBytes(CHeadlessBoard& member, const std::vector<BYTE>& blank)
{
    const std::vector<BYTE> surface = Surface(member);
    size_t count = 0;
    for (size_t i = 0; i < surface.size(); ++i)
        count += surface[i] != blank[i];
    return count;
}

// Random strokes of several fingers at once, in small entries as a window
// would send them; every finger lifted at the end.
class Scribbler {
public:
    explicit Scribbler(uint32_t seed) : m_random(seed) {}

    std::vector<BoardOp> NextEntry()
    {
        std::vector<BoardOp> ops;
        if (m_random() % 5 == 0)
            ops = {PenTypeOp(2 + int(m_random() % 4)), WidthOp(1 + int(m_random() % 20)),
                   ColorOp(uint32_t(m_random() & 0xFFFFFF))};
        if (m_fingers.size() < 3 && m_random() % 3 == 0) {
            Finger finger{m_nextContact++, int(m_random() % kWidth), int(m_random() % kHeight)};
            ops.push_back(StrokeOp(OpKind::Down, finger.x, finger.y, finger.contact));
            m_fingers.push_back(finger);
        }
        for (size_t i = 0; i < m_fingers.size();) {
            Finger& finger = m_fingers[i];
            if (m_random() % 12 == 0) {
                ops.push_back(StrokeOp(OpKind::Up, finger.x, finger.y, finger.contact));
                m_fingers.erase(m_fingers.begin() + std::ptrdiff_t(i));
                continue;
            }
            finger.x += int(m_random() % 21) - 10;
            finger.y += int(m_random() % 21) - 10;
            ops.push_back(StrokeOp(OpKind::Move, finger.x, finger.y, finger.contact));
            ++i;
        }
        return ops;
    }

    std::vector<BoardOp> LiftAll()
    {
        std::vector<BoardOp> ops;
        for (const Finger& finger : m_fingers)
            ops.push_back(StrokeOp(OpKind::Up, finger.x, finger.y, finger.contact));
        m_fingers.clear();
        return ops;
    }

private:
    struct Finger {
        uint32_t contact;
        int x;
        int y;
    };
    std::mt19937 m_random;
    std::vector<Finger> m_fingers;
    uint32_t m_nextContact = 0;
};

// Every member draws `rounds` entries of random strokes, drawing what it
// reads meanwhile; every finger is lifted in the last round. Returns how
// many entries went out.
inline size_t Scribble(Members& members, std::vector<Scribbler>& scribblers, int rounds)
{
    size_t sent = 0;
    for (int round = 0; round < rounds; ++round) {
        for (size_t i = 0; i < members.size(); ++i) {
            std::vector<BoardOp> ops = scribblers[i].NextEntry();
            if (round == rounds - 1) {
                const std::vector<BoardOp> lift = scribblers[i].LiftAll();
                ops.insert(ops.end(), lift.begin(), lift.end());
            }
            if (ops.empty())
                continue;
            members[i]->Send(ops);
            ++sent;
        }
        PumpAll(members);
    }
    return sent;
}

} // namespace boardtest
