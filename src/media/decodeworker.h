#pragma once

#include "averror.h"
#include "mediatypes.h"

#include <QElapsedTimer>
#include <QImage>
#include <QMutex>
#include <QScopedPointer>
#include <QSize>
#include <QThread>
#include <QVariantHash>
#include <atomic>

struct AVFrame;

namespace Media {

// What one playing session of a player is asked to do; fixed once it starts.
struct SessionConfig
{
    QString url;
    QVariantHash formatOptions;     // handed to avformat_open_input
    QVariantHash videoCodecOptions; // handed to avcodec_open2
    bool interruptOnTimeout = true;
    qint64 timeoutMs = 6000;
    qreal frameRate = 0.0; // > 0: fixed display rate; 0: the stream's time stamps
    int repeat = 0;        // further runs after the end: -1 forever
    BufferMode bufferMode = BufferPackets;
    qint64 bufferValue = 1;
};

// Told by the decoding threads that a converted picture waits; any thread.
class FrameNotifier
{
public:
    virtual ~FrameNotifier() = default;
    virtual void framePending() = 0;
};

// One playing session: opens the input, reads and decodes its video on its
// own thread and converts each frame for the renderers. The session ends by
// itself at the end of the input or on a failure, or when asked to stop;
// every blocking FFmpeg call is abortable through the interrupt callback.
// Signals reach the player (GUI thread) queued; a converted picture waits to
// be taken, and the frame notifier is told of it.
class DecodeWorker : public QThread
{
    Q_OBJECT
public:
    explicit DecodeWorker(const SessionConfig &config, QObject *parent = nullptr);
    ~DecodeWorker() override;

    // Thread-safe; the session ends as soon as the current FFmpeg call returns.
    void requestStop();
    bool stopRequested() const { return m_abort.load(); }

    // Conversion target, set by the GUI thread: no conversion at all when
    // disabled (no renderer), else to size, worked out for pictures of
    // sourceSize; pictures of any other size are converted at their own size.
    void setOutput(bool enabled, const QSize &size, const QSize &sourceSize, int swsFlags);
    // Who is told when a converted picture waits (set before start()); it
    // is told once per picture taken, not once per picture converted.
    void setFrameNotifier(FrameNotifier *notifier) { m_notifier = notifier; }
    // Whether a converted picture waits to be taken; any thread.
    bool hasFrame() const { return m_framePending.load(); }
    // The latest converted frame; each frame is handed out once.
    QImage takeFrame();
    // While the output is disabled, decoded pictures are dropped without
    // conversion and only the newest is kept. Called on the GUI thread once
    // the output is enabled again: that picture converted (at once, so no
    // older one is shown first), or a null image when there is none.
    QImage convertHeldFrame();

    // Whether the session ever opened its input (started() was due).
    bool hasOpened() const { return m_opened.load(); }
    MediaStatus finalStatus() const { return m_finalStatus.load(); }
    quint64 decodedFrames() const { return m_decodedFrames.load(); }
    quint64 convertedFrames() const { return m_convertedFrames.load(); }

    // FFmpeg's interrupt callback (opaque = the worker).
    static int interruptCallback(void *opaque);

signals:
    void statusChanged(Media::MediaStatus status);
    void opened(const QSize &videoSize);
    void sourceSizeChanged(const QSize &videoSize);
    void failed(const Media::AVError &error);

protected:
    void run() override;

private:
    enum class Outcome { Ended, Failed, Aborted };
    struct Converter;
    struct Session;

    Outcome playOnce(bool first);
    Outcome openInput(Session &s);
    Outcome decodeLoop(Session &s);
    void handleFrame(Session &s);
    void pace(Session &s, qint64 ptsUs);
    void convertAndPublish(Session &s);
    QImage reusableImage(Session &s, const QSize &size);
    // Conversion size for pictures of source (m_mutex held).
    QSize targetFor(const QSize &source) const;
    void armDeadline();
    void disarmDeadline() { m_deadlineMs = -1; }
    void fail(AVError::ErrorCode code, int ffmpegError, const QString &detail = QString());
    void setStatus(MediaStatus status);

    const SessionConfig m_config;
    std::atomic<bool> m_abort{false};
    std::atomic<bool> m_opened{false};
    std::atomic<MediaStatus> m_finalStatus{NoMedia};
    std::atomic<quint64> m_decodedFrames{0};
    std::atomic<quint64> m_convertedFrames{0};

    // Owned by the decoding thread (the clock is read-only after start).
    QElapsedTimer m_clock;
    qint64 m_deadlineMs = -1;
    bool m_timedOut = false;
    MediaStatus m_status = NoMedia;
    QSize m_lastSourceSize;

    // Shared with the GUI thread.
    mutable QMutex m_mutex;
    bool m_outputEnabled = false;
    QSize m_outputSize;
    QSize m_outputSourceSize;
    int m_swsFlags = 0;
    QImage m_frame;
    std::atomic<bool> m_framePending{false}; // written with m_mutex held
    FrameNotifier *m_notifier = nullptr;
    AVFrame *m_held;                           // newest unconverted picture while disabled
    QScopedPointer<Converter> m_heldConverter; // its converter (GUI thread)
};

} // namespace Media
