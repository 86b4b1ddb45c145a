/*
 * Implements the command-line test helpers. runCommand starts the built program through QProcess
 * and collects its exit code and both output streams. makeProject builds a project through
 * TTSProject and its database. fileTimes maps every file under a folder to its write time, and
 * probeAudio asks ffprobe for a file's container and duration.
 */
#include "tests/cli/clitestsupport.h"

#include "project/ttsproject.h"

#include <QProcess>

namespace fs = std::filesystem;

CommandRun runCommand(const QStringList& args, const QProcessEnvironment& env) {
    CommandRun run;
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(PARLONA_EXECUTABLE), args);
    // If the program has not started within 10 seconds, the result keeps exitCode -1 and empty
    // output.
    if (!process.waitForStarted(10000)) {
        return run;
    }
    // Closing stdin means a program that reads from it gets end of input at once instead of
    // waiting until the timeout.
    process.closeWriteChannel();
    // A run gets 240 seconds. A timeout or crash leaves exitCode at -1, the process is killed and
    // given 5 seconds to end, and whatever it printed is still read below.
    if (process.waitForFinished(240000) && process.exitStatus() == QProcess::NormalExit) {
        run.exitCode = process.exitCode();
    } else {
        process.kill();
        process.waitForFinished(5000);
    }
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

bool makeProject(const fs::path& folder, const std::vector<std::string>& texts, const std::string& uid,
                 int spk, std::string& error) {
    ProjectVoice voice;
    voice.uid = uid;
    voice.spk = spk;
    voice.name = "test";
    TTSProject project;
    if (!project.create(folder, folder.filename().string(), voice, 1.0f)) {
        error = project.lastError();
        return false;
    }
    std::vector<ProjectSeg> segs;
    for (const std::string& text : texts) {
        ProjectSeg seg;
        seg.text = text;
        segs.push_back(seg);
    }
    // On a database failure the error text comes from the database, not the project; the project
    // folder created above stays in place.
    if (!project.db.insertSegsAfter(0, segs, 0, 0)) {
        error = project.db.lastError();
        return false;
    }
    return true;
}

std::map<std::string, long long> fileTimes(const fs::path& root) {
    std::map<std::string, long long> times;
    std::error_code ec;
    // The error_code overloads make an unreadable folder or entry end the walk early instead of
    // throwing, so the map may hold fewer files.
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) {
            times[it->path().string()] =
                static_cast<long long>(it->last_write_time(ec).time_since_epoch().count());
        }
    }
    return times;
}

ProbedAudio probeAudio(const std::string& path) {
    ProbedAudio probed;
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_entries"),
             QStringLiteral("format=format_name,duration"), QStringLiteral("-of"),
             QStringLiteral("default=noprint_wrappers=1"), QString::fromStdString(path)});
    // A timeout or a nonzero ffprobe exit returns an empty format and 0 seconds.
    if (!p.waitForFinished(60000) || p.exitCode() != 0) {
        return probed;
    }
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("format_name="))) {
            // mid(12) and mid(9) skip the keys "format_name=" (12 characters) and "duration=" (9
            // characters).
            probed.format = line.mid(12).toStdString();
        } else if (line.startsWith(QLatin1String("duration="))) {
            probed.seconds = line.mid(9).toDouble();
        }
    }
    return probed;
}
