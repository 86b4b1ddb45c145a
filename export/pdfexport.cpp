/*
 * Turns project segments into speech-bubble items, paints them into a PDF held in memory, and then
 * saves the bytes to the path in one call. Painting always runs on the application's thread
 * through PrintMsgsExec, which works item by item from the event loop. A caller on that thread
 * spins a nested QEventLoop until the job ends. A caller on another thread posts the job to the
 * application thread and blocks on a condition variable until the result is stored.
 */
#include "export/pdfexport.h"

#include "common/logging.h"
#include "common/q2str.h"
#include "common/savefile.h"
#include "common/threadutil.h"
#include "export/printmsgs.h"
#include "project/projectdb.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// ok false: the painter could not paint; otherwise the document's bytes.
using PdfDone = std::function<void(bool ok, const QByteArray& pdf)>;

// Paints the PDF into memory on the calling (GUI) thread, from its event loop; onDone follows the end.
// The file itself is written afterwards, in one piece, so that a write error cannot pass unseen.
void startPdfJob(const QList<PrintMsgsItem>& items, bool showSpeaker, PdfDone onDone) {
    // Buffer, writer and exec outlive this call; the finished handler frees them once painting
    // ends.
    auto* buffer = new QBuffer();
    buffer->open(QIODevice::WriteOnly);
    auto* writer = new QPdfWriter(buffer);
    writer->setResolution(120);
    writer->setPageSize(QPageSize(QPageSize::A4));
    writer->setPageMargins(QMarginsF(20, 20, 20, 20), QPageLayout::Point);
    auto* exec = new PrintMsgsExec();
    exec->init(writer, items, showSpeaker);
    QObject::connect(exec, &PrintMsgsExec::finished, exec,
                     [buffer, writer, exec, onDone = std::move(onDone)]() {
                         delete writer; // before its device
                         onDone(exec->ok(), buffer->data());
                         delete buffer;
                         // exec is still emitting its own signal here, so it is deleted later from
                         // the event loop.
                         exec->deleteLater();
                     });
    exec->start();
}

// Shared by a waiting worker thread and the callback on the application thread; the shared_ptr
// keeps it alive for whichever side finishes last.
struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    QByteArray pdf;
};

} // namespace

bool tts_export_text_pdf(const std::vector<ProjectSeg>& segs, const TTSVoiceLookup& voiceOf,
                         const std::string& path, bool withSpeaker, std::string& error) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        error = "No application to paint the PDF with";
        return false;
    }
    QList<PrintMsgsItem> items;
    for (const ProjectSeg& seg : segs) {
        const ProjectVoice voice = voiceOf(seg.voice_id);
        // A chapter's title heads the bubble of the segment that starts it (alone when it is that text).
        const std::string heading = chapterHeading(seg);
        std::string html = htmlEncode(seg.text);
        if (!heading.empty()) {
            // When the segment's text is only the heading, the bubble holds just the bold heading;
            // otherwise the escaped text follows it.
            html = "<p><b>" + htmlEncode(heading) + "</b></p>" +
                   (trim_text(seg.text) == heading ? std::string() : html);
        }
        items.append({str2q(html), QStringLiteral("/"), str2q(voice.color), str2q(voice.name)});
    }

    bool ok = false;
    QByteArray pdf;
    // On the application thread the job needs this thread's own event loop, so a nested loop runs
    // it instead of a blocking wait.
    if (QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        bool done = false;
        startPdfJob(items, withSpeaker, [&](bool result, const QByteArray& bytes) {
            ok = result;
            pdf = bytes;
            done = true;
            loop.quit();
        });
        // A quit before exec is not remembered, so exec would never return if the job had already
        // finished.
        if (!done) {
            loop.exec();
        }
    } else {
        auto completion = std::make_shared<Completion>();
        postToThread2(
            [items, withSpeaker, completion]() {
                startPdfJob(items, withSpeaker, [completion](bool result, const QByteArray& bytes) {
                    std::lock_guard<std::mutex> lock(completion->mutex);
                    completion->ok = result;
                    completion->pdf = bytes;
                    completion->done = true;
                    completion->cv.notify_all();
                });
            },
            nullptr, app->thread());
        std::unique_lock<std::mutex> lock(completion->mutex);
        // The predicate covers a notify that comes before the wait, as well as spurious wakeups.
        completion->cv.wait(lock, [&] { return completion->done; });
        ok = completion->ok;
        pdf = completion->pdf;
    }
    if (!ok) {
        error = "Cannot paint the PDF file (" + path + ")";
        qCWarning(lcExport) << error.c_str();
        return false;
    }
    return saveFile(path, pdf.toStdString(), error);
}
