// inkora-board URL OUTPUT: joins a shared board as a member that only
// watches, draws it as a window does, and keeps OUTPUT (a PNG with the
// drawing, or an .ink file) up to date: once the board has been quiet for a
// while, every S seconds with --every, on SIGUSR1, and once more before it
// ends on SIGINT, SIGTERM or SIGHUP. With --once it writes the picture as
// soon as it has read the board to its end and exits. It never writes to the
// board.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QString>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include "board/BoardAddress.h"
#include "board/BoardLog.h"
#include "board/HeadlessBoard.h"
#include "document/RecordText.h"
#include "engine/InkCanvas.h"
#include "platform/SafeFile.h"
#include "platform/SurfaceImage.h"
#include "tools/ToolSupport.h"

namespace {

#ifndef INKORA_VERSION
#define INKORA_VERSION "0"
#endif

const char kUsage[] =
    "usage: inkora-board [OPTION]... URL OUTPUT\n"
    "  Joins the shared board at URL as a member that only watches and keeps its\n"
    "  picture in OUTPUT: a PNG that keeps the drawing (.png) or the drawing itself\n"
    "  (.ink). It never writes to the board. URL is the address a window joins:\n"
    "  redis://[USER:PASSWORD@]HOST[:PORT][,HOST[:PORT]...]/NAME\n"
    "  OUTPUT is written when the board has been quiet for a while, on SIGUSR1,\n"
    "  and once more when SIGINT, SIGTERM or SIGHUP ends the program.\n"
    "\n"
    "      --once         write the picture as soon as the board is read to its end,\n"
    "                     then exit\n"
    "      --every S      also write it every S seconds while it changes\n"
    "      --quiet S      seconds without a new entry before it is written\n"
    "                     (default 2; 0: not on quiet)\n"
    "      --size WxH     the picture's size in pixels (default 1920x1080)\n"
    "      --timeout S    with --once: give up when the board cannot be reached for\n"
    "                     S seconds (default 10)\n"
    "  -h, --help         show this help and exit\n"
    "      --version      show the version and exit\n"
    "  --                 end of options: URL or OUTPUT may then start with '-'\n"
    "\n"
    "Exit status: 0 on success; 2 for a wrong command line or an OUTPUT that cannot\n"
    "be written; 3 when the board cannot be reached or the server refuses it.\n";

const char kHint[] = "Try 'inkora-board --help' for more information.\n";

constexpr int kUsageFault = 2;
constexpr int kOutputFault = 2;
constexpr int kBoardFault = 3;

constexpr int kDefaultWidth = 1920;
constexpr int kDefaultHeight = 1080;
constexpr double kDefaultQuietSeconds = 2;
constexpr double kDefaultTimeoutSeconds = 10;
constexpr double kMaxSeconds = 86400;
// How often the loop looks at the client's state without being woken (it
// turns offline by time alone).
constexpr int kHeartbeatMs = 500;

using Clock = std::chrono::steady_clock;

struct Options {
    bool once = false;
    double everySeconds = 0;                     // 0: no rolling picture
    double quietSeconds = kDefaultQuietSeconds;  // 0: not on quiet
    double timeoutSeconds = kDefaultTimeoutSeconds;
    int width = kDefaultWidth;
    int height = kDefaultHeight;
    std::string url;
    QString output;
    bool ink = false;                            // OUTPUT is an .ink file
};

void Fail(const char* format, const char* a = "", const char* b = "")
{
    std::fputs("inkora-board: ", stderr);
    std::fprintf(stderr, format, a, b);
    std::fputc('\n', stderr);
}

// A number of seconds from `low` to kMaxSeconds; false with a message.
bool ParseSeconds(const char* option, const char* given, double low, double* seconds)
{
    char* end = nullptr;
    errno = 0;
    const double number = std::strtod(given, &end);
    if (end == given || *end != '\0' || errno != 0 || !(number >= low && number <= kMaxSeconds)) {
        std::fprintf(stderr, "inkora-board: %s '%s': give a number of seconds from %g to %g\n%s", option, given, low,
                     kMaxSeconds, kHint);
        return false;
    }
    *seconds = number;
    return true;
}

bool ParseSize(const char* given, int* width, int* height)
{
    unsigned w = 0, h = 0;
    char tail = 0;
    if (std::sscanf(given, "%ux%u%c", &w, &h, &tail) != 2 || w == 0 || h == 0 || w > 100000 || h > 100000
        || !CInkCanvas::CanHoldSurface(int(w), int(h))) {
        std::fprintf(stderr, "inkora-board: --size '%s': give WIDTHxHEIGHT in pixels that a canvas can hold\n%s",
                     given, kHint);
        return false;
    }
    *width = int(w);
    *height = int(h);
    return true;
}

// Parses the command line; returns -1 to go on, or the exit status.
int ParseCommandLine(int argc, char** argv, Options* options)
{
    std::vector<const char*> names;
    bool optionsEnded = false;
    const auto value = [&](int& i) { return tool::OptionValue(argc, argv, &i, "inkora-board", kHint); };
    for (int i = 1; i < argc; ++i) {
        const char* word = argv[i];
        const char* given = nullptr;
        if (optionsEnded || word[0] != '-' || word[1] == '\0') {
            names.push_back(word);
        } else if (std::strcmp(word, "--") == 0) {
            optionsEnded = true;
        } else if (std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (std::strcmp(word, "--version") == 0) {
            std::fputs("inkora-board " INKORA_VERSION "\n", stdout);
            return 0;
        } else if (std::strcmp(word, "--once") == 0) {
            options->once = true;
        } else if (std::strcmp(word, "--every") == 0) {
            if (!(given = value(i)) || !ParseSeconds(word, given, 0.1, &options->everySeconds))
                return kUsageFault;
        } else if (std::strcmp(word, "--quiet") == 0) {
            if (!(given = value(i)) || !ParseSeconds(word, given, 0, &options->quietSeconds))
                return kUsageFault;
        } else if (std::strcmp(word, "--timeout") == 0) {
            if (!(given = value(i)) || !ParseSeconds(word, given, 0.1, &options->timeoutSeconds))
                return kUsageFault;
        } else if (std::strcmp(word, "--size") == 0) {
            if (!(given = value(i)) || !ParseSize(given, &options->width, &options->height))
                return kUsageFault;
        } else {
            std::fprintf(stderr, "inkora-board: unknown option '%s'\n%s", word, kHint);
            return kUsageFault;
        }
    }
    if (names.size() != 2) {
        std::fputs(kUsage, stderr);
        return kUsageFault;
    }
    options->url = names[0];
    options->output = QFile::decodeName(names[1]);
    const QString suffix = QFileInfo(options->output).suffix().toLower();
    if (suffix != QLatin1String("png") && suffix != QLatin1String("ink")) {
        Fail("'%s': give a name ending in .png (the picture with its drawing) or .ink (the drawing)", names[1]);
        return kUsageFault;
    }
    options->ink = suffix == QLatin1String("ink");
    return -1;
}

// Signals reach the loop through a pipe: the handler only writes the
// signal's number into it; everything else happens in the loop.
int g_signalPipe[2] = {-1, -1};

void OnSignal(int signal)
{
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &number, 1);
    errno = saved;
}

// Signals that end the program, unless ignored where it was started (nohup).
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};

void CatchSignals()
{
    struct sigaction handler = {};
    handler.sa_handler = OnSignal;
    handler.sa_flags = SA_RESTART;
    sigemptyset(&handler.sa_mask);
    ::sigaction(SIGUSR1, &handler, nullptr);
    for (const int signal : kEndingSignals) {
        struct sigaction current;
        if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN)
            ::sigaction(signal, &handler, nullptr);
    }
}

bool MakePipe(int fds[2])
{
    return ::pipe2(fds, O_NONBLOCK | O_CLOEXEC) == 0;
}

// Everything waiting in a pipe; returns the bytes read.
std::vector<unsigned char> Drain(int fd)
{
    std::vector<unsigned char> bytes;
    unsigned char buffer[64];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

// OUTPUT as the window saves a board's drawing: the surface as a PNG with
// the record, or the record's script.
bool WriteOutput(CHeadlessBoard& member, const Options& options, QString* reason)
{
    const QByteArray script = RecordToScript(member.Record());
    if (options.ink)
        return WriteDrawingScript(options.output, script, reason);
    const QImage picture = SurfaceImage(member.Canvas().m_hBitmap).convertToFormat(QImage::Format_RGB888);
    return WriteDrawingPng(options.output, picture, script, reason);
}

class CBoardMember {
public:
    CBoardMember(const Options& options, BoardAddress address, int wakeFd)
        : m_options(options)
        , m_shown(DisplayAddress(address))
        , m_member(std::move(address), options.width, options.height, BoardClientOptions{}, HeadlessRole::Watcher)
    {
        m_member.Client().SetNotify([fd = wakeFd] {
            const unsigned char byte = 1;
            [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
        });
        m_member.SetStateHook([this] { ReportState(); });
    }

    int Run(int signalFd, int wakeReadFd);

private:
    void ReportState();
    // Writes OUTPUT; false (with the reason told) when it could not be.
    bool Write();
    int TimeUntilNextWriteMs(Clock::time_point now) const;
    // The board refused us: told once, in the window's words.
    int Refused();

    const Options& m_options;
    const std::string m_shown;
    CHeadlessBoard m_member;
    BoardState m_lastState = BoardState::Offline;
    bool m_bChanged = true;          // since the last write (nothing written yet)
    bool m_bWriteAsked = false;      // SIGUSR1 came
    bool m_bReady = false;           // the board has been read to its end
    size_t m_nResetsSeen = 0;
    Clock::time_point m_lastChange;
    Clock::time_point m_lastWrite;
};

void CBoardMember::ReportState()
{
    const BoardState state = m_member.Client().State();
    if (state == m_lastState || m_options.once)
        return;
    m_lastState = state;
    std::fprintf(stderr, "inkora-board: board %s: %s\n", m_shown.c_str(), BoardStateName(state));
}

bool CBoardMember::Write()
{
    QString reason;
    if (!WriteOutput(m_member, m_options, &reason)) {
        std::fprintf(stderr, "inkora-board: cannot write '%s': %s\n", QFile::encodeName(m_options.output).constData(),
                     reason.toLocal8Bit().constData());
        return false;
    }
    m_bChanged = false;
    m_bWriteAsked = false;
    m_lastWrite = Clock::now();
    return true;
}

int CBoardMember::Refused()
{
    std::fprintf(stderr,
                 "inkora-board: The server refused to let you join the board \"%s\": %s\n"
                 "Check the user name and password in the address.\n",
                 m_shown.c_str(), m_member.Client().LastError().c_str());
    return kBoardFault;
}

int CBoardMember::TimeUntilNextWriteMs(Clock::time_point now) const
{
    using std::chrono::duration;
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    int wait = kHeartbeatMs;
    const auto until = [&](Clock::time_point at) {
        const auto ms = duration_cast<milliseconds>(at - now).count() + 1;
        wait = std::clamp<int>(int(std::min<long long>(ms, wait)), 0, wait);
    };
    if (m_bReady && m_bChanged && m_options.quietSeconds > 0)
        until(m_lastChange + duration_cast<Clock::duration>(duration<double>(m_options.quietSeconds)));
    if (m_bReady && m_bChanged && m_options.everySeconds > 0)
        until(m_lastWrite + duration_cast<Clock::duration>(duration<double>(m_options.everySeconds)));
    return wait;
}

int CBoardMember::Run(int signalFd, int wakeReadFd)
{
    using Seconds = std::chrono::duration<double>;
    const auto start = Clock::now();
    Clock::time_point reachable = start;   // the last time the board was reached (or the start)
    m_lastWrite = m_lastChange = start;
    m_member.Start();
    ReportState();
    for (;;) {
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {wakeReadFd, POLLIN, 0}};
        const int waitMs = m_member.PumpWanted() ? 0 : TimeUntilNextWriteMs(Clock::now());
        if (::poll(fds, 2, waitMs) < 0 && errno != EINTR) {
            std::perror("inkora-board: poll");
            return kBoardFault;
        }
        int ending = 0;
        for (const unsigned char signal : Drain(signalFd)) {
            if (signal == SIGUSR1)
                m_bWriteAsked = true;
            else if (!ending)
                ending = signal;
        }
        Drain(wakeReadFd);

        if (m_member.Pump() > 0) {
            m_bChanged = true;
            m_lastChange = Clock::now();
        }
        const auto now = Clock::now();
        if (m_member.Client().Refused())
            return Refused();
        if (m_member.Client().State() == BoardState::Connected)
            reachable = now;
        ReportState();
        // Until the board is read to its end the picture is only part of it,
        // and nothing is written over OUTPUT: after joining, and after the
        // board's picture was started again from a newer snapshot.
        if (m_member.Resets() != m_nResetsSeen) {
            m_nResetsSeen = m_member.Resets();
            m_bReady = false;
        }
        if (!m_bReady && m_member.DrawnToEnd()) {
            m_bReady = true;
            m_lastChange = now;   // counts as a change: the quiet time starts here
        }

        if (m_options.once && m_bReady)
            return Write() ? 0 : kOutputFault;
        if (ending) {
            // A last picture of what came since the last one, then the
            // program ends as the signal asks. A second signal meanwhile
            // ends it at once, without leaving a temporary file.
            RemoveTemporaryFilesOnSignals();
            m_member.Stop();
            if (m_bReady && m_bChanged && !m_options.once)
                Write();
            ::signal(ending, SIG_DFL);
            ::raise(ending);
            return 128 + ending;
        }
        if (m_options.once) {
            if (now - reachable > Seconds(m_options.timeoutSeconds)) {
                const std::string error = m_member.Client().LastError();
                std::fprintf(stderr, "inkora-board: cannot reach the board %s: %s\n", m_shown.c_str(),
                             error.empty() ? "no answer" : error.c_str());
                return kBoardFault;
            }
            continue;
        }
        if (!m_bReady)
            continue;
        const bool quiet = m_options.quietSeconds > 0 && now - m_lastChange >= Seconds(m_options.quietSeconds);
        const bool rolling = m_options.everySeconds > 0 && now - m_lastWrite >= Seconds(m_options.everySeconds);
        if (m_bWriteAsked || (m_bChanged && (quiet || rolling)))
            Write();   // a failure is told; the next change or signal tries again
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    const int parsed = ParseCommandLine(argc, argv, &options);
    if (parsed >= 0)
        return parsed;
    BoardAddress address;
    std::string error;
    if (!ParseBoardAddress(options.url, &address, &error)) {
        Fail("'%s': %s", options.url.c_str(), error.c_str());
        return kUsageFault;
    }
    // What would refuse the write refuses it now, before joining: a folder,
    // a FIFO or device, a read-only file, or a folder that is not there.
    const QString refusal = WriteRefusal(options.output);
    const QFileInfo target(options.output);
    if (!refusal.isEmpty() || !target.absoluteDir().exists()) {
        std::fprintf(stderr, "inkora-board: cannot write '%s': %s\n", QFile::encodeName(options.output).constData(),
                     refusal.isEmpty() ? "its folder does not exist" : refusal.toLocal8Bit().constData());
        return kOutputFault;
    }

    int wake[2];
    if (!MakePipe(g_signalPipe) || !MakePipe(wake)) {
        std::perror("inkora-board: pipe");
        return kBoardFault;
    }
    CatchSignals();

    const auto app = tool::StartApplication(argv[0]);
    SetBoardLogSink([](const std::string& line) { std::fprintf(stderr, "inkora-board: %s\n", line.c_str()); });

    CBoardMember member(options, std::move(address), wake[1]);
    const int status = member.Run(g_signalPipe[0], wake[0]);
    SetBoardLogSink({});
    return status;
}
