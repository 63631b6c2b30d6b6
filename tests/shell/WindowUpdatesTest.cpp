// The program asks Qt to send window updates through the connection unless
// the environment already chose.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>

#include <optional>

#include "shell/WindowUpdates.h"

namespace {

// Sets two environment variables, lets the program make its choice, and checks the variable Qt
// reads both after that choice and after it is forgotten. Each case holds the state before, the
// expected answer and the two later states; nullopt means unset, which differs from an empty
// value. The answer of the first call tells the second whether there is anything to take back. The
// environment belongs to the whole process, so the fixture saves both variables and restores them.
struct WindowUpdatesCase {
    const char* name;
    std::optional<QByteArray> qtNoSharedMemory;   // QT_XCB_NO_MITSHM before
    std::optional<QByteArray> keepSharedMemory;   // INKORA_X11_SHARED_MEMORY before
    bool turnsOff;
    std::optional<QByteArray> qtAfter;
    std::optional<QByteArray> qtOnceForgotten;   // what programs started later see
};

void PutEnv(const char* name, const std::optional<QByteArray>& value)
{
    if (value)
        qputenv(name, *value);
    else
        qunsetenv(name);
}

std::optional<QByteArray> GetEnv(const char* name)
{
    // qgetenv returns an empty array for an unset variable as well as for an empty one, so
    // presence is asked first.
    if (!qEnvironmentVariableIsSet(name))
        return std::nullopt;
    return qgetenv(name);
}

class WindowUpdates : public testing::TestWithParam<WindowUpdatesCase> {
protected:
    void SetUp() override
    {
        m_savedQt = GetEnv("QT_XCB_NO_MITSHM");
        m_savedKeep = GetEnv("INKORA_X11_SHARED_MEMORY");
    }
    void TearDown() override
    {
        // Runs even after a failed expectation, so later tests find the environment as it was.
        PutEnv("QT_XCB_NO_MITSHM", m_savedQt);
        PutEnv("INKORA_X11_SHARED_MEMORY", m_savedKeep);
    }

private:
    std::optional<QByteArray> m_savedQt, m_savedKeep;
};

TEST_P(WindowUpdates, LeavesAChoiceMadeInTheEnvironment)
{
    const WindowUpdatesCase& c = GetParam();
    // Both are written or removed in each case, so settings of the machine running the test have
    // no influence.
    PutEnv("QT_XCB_NO_MITSHM", c.qtNoSharedMemory);
    PutEnv("INKORA_X11_SHARED_MEMORY", c.keepSharedMemory);
    EXPECT_EQ(PreferCopiedWindowUpdates(), c.turnsOff);
    EXPECT_EQ(GetEnv("QT_XCB_NO_MITSHM"), c.qtAfter);
    // With nothing chosen, "1" is removed again; a "0" that was there before stays, because the
    // flag is false.
    ForgetWindowUpdatesChoice(c.turnsOff);
    EXPECT_EQ(GetEnv("QT_XCB_NO_MITSHM"), c.qtOnceForgotten);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowUpdates,
    testing::Values(
        WindowUpdatesCase{"NothingChosen", std::nullopt, std::nullopt, true, QByteArray("1"), std::nullopt},
        // Qt takes the variable's presence, so "0" still means no shared memory: left as it is.
        WindowUpdatesCase{"QtVariableSet", QByteArray("0"), std::nullopt, false, QByteArray("0"), QByteArray("0")},
        WindowUpdatesCase{"KeepAsked", std::nullopt, QByteArray("1"), false, std::nullopt, std::nullopt},
        WindowUpdatesCase{"KeepNotOne", std::nullopt, QByteArray("0"), true, QByteArray("1"), std::nullopt}),
    [](const testing::TestParamInfo<WindowUpdatesCase>& info) { return std::string(info.param.name); });

} // namespace
