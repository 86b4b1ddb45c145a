// Fills a home folder with two generated voices (they beep one tone per phoneme) and two projects: a
// short story of a dozen segments in both voices and an empty draft. For trying the editor, and for the
// screenshots, without real voices:
//
//   parlona-demo-home DIR [--voicegen tools/voicegen/voicegen.py]
//   PARLONA_SHOT_HOME=DIR tools/screenshots shots story="navUtil.nav('Project.qml', {projectPath: '...'})"
//
// Prints the folder of each project made.

#include "common/q2str.h"
#include "common/qt_osdirs.h"
#include "models/projectfolders.h"
#include "project/spkcolor.h"
#include "project/ttsproject.h"
#include "voices/localvoices.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTextStream>

namespace {

// uid is both the id looked up by findLocalVoice and the --uid passed to the generator; sampleRate
// is passed as text.
struct DemoVoice {
    const char* uid;
    const char* name;
    const char* sampleRate;
};

const DemoVoice kNarrator{"demo-amy", "Amy", "22050"};
const DemoVoice kKeeper{"demo-ryan", "Ryan", "16000"};

// Each line one segment; a leading "*" gives it the second voice.
const char* const kStory[] = {
    "The lighthouse stood at the end of the bay, white against the grey sea.",
    "Every evening the keeper climbed the hundred and twelve steps to light the lamp.",
    "*Another storm tonight. The boats will need the light more than ever.",
    "Below him the harbour emptied as the fishermen hurried home.",
    "A small boat was still out beyond the rocks, fighting the waves.",
    "*Hold on. Follow the beam and keep to the left of the reef!",
    "The keeper turned the great lens by hand when the motor failed.",
    "For an hour the beam swept the water, steady and slow.",
    "At last the little boat rounded the point and slipped into calm water.",
    "*Welcome back. You gave the whole village a fright.",
    "The fisherman laughed, soaked to the skin, and climbed the steps to say thank you.",
    "By morning the sea was flat and bright, as if nothing had happened.",
};

// Does nothing when a voice with this uid and speaker 0 is already installed, so a second run
// keeps the voices made before.
bool installVoice(const QString& script, const DemoVoice& v, QTextStream& err) {
    LocalVoice existing;
    if (findLocalVoice(v.uid, 0, existing)) {
        return true;
    }
    QProcess proc;
    // Merged channels put both the script's output and its errors into the failure message.
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.start(QStringLiteral("/usr/bin/python3"),
               {script, QStringLiteral("--voices-dir"), str2q(voicesRoot()), QStringLiteral("--uid"),
                QString::fromLatin1(v.uid), QStringLiteral("--name"), QString::fromLatin1(v.name),
                QStringLiteral("--user-name"), QString::fromLatin1(v.name), QStringLiteral("--sample-rate"),
                QString::fromLatin1(v.sampleRate)});
    // Fails when the script runs past 120000 ms, crashes or exits with a non-zero code.
    if (!proc.waitForFinished(120000) || proc.exitStatus() != QProcess::NormalExit || proc.exitCode() != 0) {
        err << "voice " << v.uid << " could not be made: " << QString::fromUtf8(proc.readAll()) << "\n";
        return false;
    }
    return true;
}

// Returns the project folder, or an empty string after writing the reason to err. Both demo voices
// must already be installed.
QString makeProject(const QString& name, bool withStory, QTextStream& err) {
    LocalVoice narrator;
    LocalVoice keeper;
    if (!findLocalVoice(kNarrator.uid, 0, narrator) || !findLocalVoice(kKeeper.uid, 0, keeper)) {
        err << "the demo voices are not installed\n";
        return QString();
    }
    QString error;
    // The narrator becomes the project's voice at creation; only the story project gets the keeper
    // added as a second voice.
    const QString folder = createProjectInner(name, QVariant::fromValue(narrator), 1.0f, error);
    TTSProject project;
    if (folder.isEmpty() || !project.open(q2str(folder))) {
        err << (folder.isEmpty() ? error : str2q(project.lastError())) << "\n";
        return QString();
    }
    if (!withStory) {
        return folder;
    }
    const int keeperId =
        project.db.insertVoice(projectVoiceFrom(keeper), spkcolor(project.db.lastVoiceId() + 1));
    std::vector<ProjectSeg> segs;
    for (const char* line : kStory) {
        ProjectSeg seg;
        // "*Another storm tonight." becomes the keeper's "Another storm tonight."; unmarked lines
        // get voice id 0.
        const bool second = line[0] == '*';
        seg.text = second ? line + 1 : line;
        seg.voice_id = second ? keeperId : 0;
        segs.push_back(seg);
    }
    // A keeper id of 0 or below counts as failure, and the segments are not inserted.
    if (keeperId <= 0 || !project.db.insertSegsAfter(0, segs, 0, 0)) {
        err << str2q(project.db.lastError()) << "\n";
        return QString();
    }
    return folder;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args = app.arguments().mid(1);
    QString script = QStringLiteral(PARLONA_VOICEGEN);
    // --voicegen and its value are removed wherever they appear, so exactly one other argument
    // must remain; a trailing --voicegen with no value stays and fails that count.
    const int at = args.indexOf(QStringLiteral("--voicegen"));
    if (at >= 0 && at + 1 < args.size()) {
        script = args.at(at + 1);
        args.erase(args.begin() + at, args.begin() + at + 2);
    }
    if (args.size() != 1) {
        err << "usage: parlona-demo-home DIR [--voicegen voicegen.py]\n";
        // Exit code 2 is for wrong usage, and 1 for any failure afterwards.
        return 2;
    }
    const QString home = QDir(args.first()).absolutePath();
    if (!QDir().mkpath(home)) {
        err << "cannot create " << home << "\n";
        return 1;
    }
    // The folders of that home, as the application run with HOME=DIR sees them.
    qputenv("HOME", home.toUtf8());
    // These variables are set before any voice is installed or any project is made.
    qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
    if (!installVoice(script, kNarrator, err) || !installVoice(script, kKeeper, err)) {
        return 1;
    }
    // The story project is made first; the first failure exits with 1, after the folders already
    // printed.
    for (const auto& [name, story] :
         {std::pair{QStringLiteral("The Lighthouse"), true}, std::pair{QStringLiteral("New draft"), false}}) {
        const QString folder = makeProject(name, story, err);
        if (folder.isEmpty()) {
            return 1;
        }
        out << folder << "\n";
    }
    return 0;
}
