// Running a program of ours, or a system tool, as a process.
#pragma once

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace installtest {

// Runs a program to its end and returns its status and both output streams as text. The defaults
// describe a run that never started, and RunProgram returns them unchanged in that case.
struct ProcessRun {
    bool started = false;
    bool crashed = true;
    int exitCode = -1;
    QString out;
    QString err;
};

inline ProcessRun RunProgram(const QString& program, const QStringList& arguments,
                      const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                      const QString& workingDir = QString(), const QByteArray& input = QByteArray())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    if (!workingDir.isEmpty())
        process.setWorkingDirectory(workingDir);
    process.start(program, arguments);
    ProcessRun run;
    if (!process.waitForStarted(30000))
        return run;
    run.started = true;
    process.write(input);
    // The program sees end of input here. Without it, one that reads standard input would wait
    // forever, as the wait below has no time limit.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    run.crashed = process.exitStatus() != QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

inline std::string Describe(const ProcessRun& run)
{
    // Both texts go in with a single arg() call, so a %3 inside stdout is not taken for the marker
    // of stderr.
    return QStringLiteral("exit %1\nstdout: %2\nstderr: %3").arg(run.exitCode).arg(run.out, run.err).toStdString();
}

} // namespace installtest
