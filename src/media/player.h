#pragma once

#include "averror.h"
#include "decodeworker.h"
#include "mediatypes.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QVariantHash>

class QWidget;

namespace Media {

class VideoRenderer;

// Plays the video of a file or network address (RTSP and everything else
// FFmpeg opens) into its renderers. Reading and decoding run on a thread of
// their own per playing session; frames, state changes and errors reach the
// player, and through it the renderers, on the GUI thread. Sound is never
// decoded.
//
// Settings take effect at the next play(). Every blocking read can be
// aborted: by stop(), by destruction, and, with interrupt on time-out, when
// one operation (opening, probing, one read) lasts longer than the time-out.
class Player : public QObject
{
    Q_OBJECT
public:
    explicit Player(QObject *parent = nullptr);
    ~Player() override;

    void setFile(const QString &file);
    QString file() const { return m_config.url; }

    // Options of the demuxer and protocol (avformat_open_input) and of the
    // video decoder (avcodec_open2), as FFmpeg names them. Numbers are passed
    // as their text; options FFmpeg does not know are ignored.
    void setOptionsForFormat(const QVariantHash &options);
    QVariantHash optionsForFormat() const { return m_config.formatOptions; }
    void setOptionsForVideoCodec(const QVariantHash &options);
    QVariantHash optionsForVideoCodec() const { return m_config.videoCodecOptions; }

    // Display rate: 0 follows the stream (live inputs are shown as they are
    // decoded, files by their time stamps); above 0 a fixed rate in frames/s.
    void setFrameRate(qreal fps);
    qreal frameRate() const { return m_config.frameRate; }

    void setInterruptOnTimeout(bool interrupt);
    bool isInterruptOnTimeout() const { return m_config.interruptOnTimeout; }
    void setInterruptTimeout(qint64 ms);
    qint64 interruptTimeout() const { return m_config.timeoutMs; }

    // How much video must be read before the status turns from BufferingMedia
    // to BufferedMedia. Packets are decoded as they arrive; nothing is queued.
    void setBufferMode(BufferMode mode);
    BufferMode bufferMode() const { return m_config.bufferMode; }
    void setBufferValue(qint64 value);
    qint64 bufferValue() const { return m_config.bufferValue; }

    // Further runs after the input ends: 0 none, -1 forever.
    void setRepeat(int max);
    int repeat() const { return m_config.repeat; }

    // Renderers are not owned. Adding one twice adds it once; a renderer whose
    // widget is destroyed is removed on its own. Pictures are converted only
    // while a renderer is on screen: one whose widget is hidden (itself or a
    // parent, another page shown) or whose window is minimised wants none.
    // While none is on screen, frames are decoded and dropped; when one shows
    // again it gets the newest decoded picture at once.
    void addVideoRenderer(VideoRenderer *renderer);
    void removeVideoRenderer(VideoRenderer *renderer);
    QList<VideoRenderer *> videoOutputs() const { return m_renderers; }

    MediaStatus mediaStatus() const { return m_status; }
    // Whether a session is running (loading or playing).
    bool isPlaying() const { return m_worker != nullptr; }
    // Size of the decoded pictures of the current file (empty until the first).
    QSize videoSize() const { return m_videoSize; }
    // Pictures decoded by the current (or last) session.
    quint64 decodedFrames() const;
    // Pictures of the current (or last) session converted for the renderers.
    quint64 convertedFrames() const;

    // Blocks until every decoding thread of this player has ended (stop()
    // first to end them). Returns false when timeoutMs passed first.
    bool waitForThreads(int timeoutMs = -1);
    // Stops every player and joins its threads; run at application quit so
    // that no decoding thread outlives the application object.
    static void stopAll();

public slots:
    // Starts playing file() from the beginning; a running session is ended
    // first (without stopped(), since playing goes on).
    void play();
    void play(const QString &file);
    // Ends the running session; emits stopped() when it had started.
    void stop();

signals:
    // The input is open and decoding begins.
    void started();
    // A started session ended: stop(), the end of the input, or a failure.
    void stopped();
    void error(const Media::AVError &error);
    void mediaStatusChanged(Media::MediaStatus status);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void onWorkerStatus(Media::MediaStatus status);
    void onWorkerOpened(const QSize &videoSize);
    void onWorkerSourceSize(const QSize &videoSize);
    void onWorkerFailed(const Media::AVError &error);
    void onWorkerFinished();

private:
    friend class FrameHandOff;
    // Hands the running session's waiting picture to the renderers.
    void deliverFrame();
    void setStatus(MediaStatus status);
    void retireWorker();
    void updateOutput();
    void watchWindows();
    static bool isOnScreen(VideoRenderer *renderer);
    void onRendererDestroyed(QObject *object);

    SessionConfig m_config;

    DecodeWorker *m_worker = nullptr; // the running session
    QList<DecodeWorker *> m_retiring; // ended sessions whose threads still run
    QList<VideoRenderer *> m_renderers;
    QList<QObject *> m_rendererWidgets; // parallel to m_renderers (may hold null)
    MediaStatus m_status = NoMedia;
    QSize m_videoSize;
    quint64 m_lastDecoded = 0;
    quint64 m_lastConverted = 0;
    bool m_outputShown = false;         // the running session converts pictures
    QList<QPointer<QWidget>> m_windows; // the renderers' windows (minimised or not)
};

} // namespace Media
