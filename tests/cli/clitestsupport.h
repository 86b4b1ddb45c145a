#pragma once
// Helpers of the command-line tests: running the program, projects made through the storage layer,
// and what a test reads back (file times, audio durations through ffprobe).

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

struct CommandRun {
    int exitCode = -1; // -1: did not start, crashed or timed out
    std::string out;
    std::string err;
};

CommandRun runCommand(const QStringList& args,
                      const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment());

// A project in folder with one segment per text, speaking with voice uid:spk.
bool makeProject(const std::filesystem::path& folder, const std::vector<std::string>& texts,
                 const std::string& uid, int spk, std::string& error);

// Every file below root with its modification time (nanoseconds).
std::map<std::string, long long> fileTimes(const std::filesystem::path& root);

// The container and duration as ffprobe reads them; duration 0 when it cannot read the file.
struct ProbedAudio {
    std::string format;
    double seconds = 0;
};
ProbedAudio probeAudio(const std::string& path);
