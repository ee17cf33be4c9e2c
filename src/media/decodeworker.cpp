#include "decodeworker.h"

#include "medialog.h"

#include <QMutexLocker>

#include <algorithm>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mem.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace Media {

namespace {

// Packets given up on while waiting for the first keyframe before decoding
// whatever comes (a stream that never marks keyframes still shows a picture).
constexpr int kMaxPacketsBeforeKeyframe = 300;
// A jump in time stamps larger than this restarts the display clock.
constexpr qint64 kMaxPaceGapUs = 1000000;

// FFmpeg takes every option as text; whole doubles are written as integers
// so that integer options accept them.
QByteArray optionText(const QVariant &value)
{
    if (value.userType() == QMetaType::Double || value.userType() == QMetaType::Float) {
        const double d = value.toDouble();
        if (d == static_cast<double>(static_cast<qint64>(d)))
            return QByteArray::number(static_cast<qint64>(d));
        return QByteArray::number(d, 'g', 17);
    }
    if (value.userType() == QMetaType::Bool)
        return value.toBool() ? "1" : "0";
    return value.toString().toUtf8();
}

AVDictionary *toDictionary(const QVariantHash &options)
{
    AVDictionary *dict = nullptr;
    for (auto it = options.cbegin(); it != options.cend(); ++it)
        av_dict_set(&dict, it.key().toUtf8().constData(), optionText(it.value()).constData(), 0);
    return dict;
}

QString leftoverOptions(AVDictionary *dict)
{
    QStringList keys;
    const AVDictionaryEntry *e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX)))
        keys << QString::fromUtf8(e->key);
    return keys.join(QLatin1Char(','));
}

bool isRealtimeInput(const AVFormatContext *fmt, const QString &url)
{
    static const char *const liveFormats[] = {"rtsp", "rtp", "sdp"};
    for (const char *name : liveFormats)
        if (qstrcmp(fmt->iformat->name, name) == 0)
            return true;
    static const char *const liveSchemes[] = {"udp:", "rtp:", "tcp:", "srt:", "rtmp:", "rtsp:"};
    for (const char *scheme : liveSchemes)
        if (url.startsWith(QLatin1String(scheme), Qt::CaseInsensitive))
            return true;
    return false;
}

// The deprecated full-range formats become their plain forms plus a range.
AVPixelFormat plainFormat(AVPixelFormat format, bool *fullRange)
{
    switch (format) {
    case AV_PIX_FMT_YUVJ420P:
        *fullRange = true;
        return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
        *fullRange = true;
        return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
        *fullRange = true;
        return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
        *fullRange = true;
        return AV_PIX_FMT_YUV440P;
    default:
        return format;
    }
}

void freeImageBuffer(void *data)
{
    av_free(data);
}

// A picture for size with rows aligned for the converter's vector code; the
// image frees the buffer.
QImage allocateImage(const QSize &size)
{
    const int stride = FFALIGN(size.width() * 4, 64);
    auto *buffer = static_cast<uchar *>(av_malloc(size_t(stride) * size.height()));
    if (!buffer)
        return QImage();
    return QImage(buffer, size.width(), size.height(), stride, QImage::Format_RGB32,
                  freeImageBuffer, buffer);
}

} // namespace

// A converter from decoded pictures to the renderers' RGB32 at one size.
// Set up again only when the source, target, filter or colours change, not
// per frame.
struct DecodeWorker::Converter
{
    SwsContext *sws = nullptr;
    int key[8] = {};

    ~Converter() { sws_freeContext(sws); }

    // Converts f into image (of the target size), written in place.
    bool convert(const AVFrame *f, QImage &image, int flags, const QString &url)
    {
        bool fullRange = f->color_range == AVCOL_RANGE_JPEG;
        const AVPixelFormat srcFormat =
            plainFormat(static_cast<AVPixelFormat>(f->format), &fullRange);
        const int space = f->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        const int wanted[8] = {f->width,       f->height, int(srcFormat), image.width(),
                               image.height(), flags,     space,          fullRange ? 1 : 0};
        if (!sws || !std::equal(std::begin(wanted), std::end(wanted), std::begin(key))) {
            sws = sws_getCachedContext(sws, f->width, f->height, srcFormat, image.width(),
                                       image.height(), AV_PIX_FMT_RGB32, flags, nullptr, nullptr,
                                       nullptr);
            if (!sws) {
                qCWarning(lcMedia).noquote() << url << "no converter for" << f->width << "x"
                                             << f->height << "format" << f->format;
                return false;
            }
            int *invTable = nullptr, *table = nullptr;
            int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
            if (sws_getColorspaceDetails(sws, &invTable, &srcRange, &table, &dstRange, &brightness,
                                         &contrast, &saturation) >= 0)
                sws_setColorspaceDetails(sws, sws_getCoefficients(space), fullRange ? 1 : 0, table,
                                         1, brightness, contrast, saturation);
            std::copy(std::begin(wanted), std::end(wanted), std::begin(key));
        }
        // Written in place: bits() would detach from a copy someone keeps.
        uint8_t *dst[4] = {const_cast<uchar *>(image.constBits()), nullptr, nullptr, nullptr};
        int dstStride[4] = {int(image.bytesPerLine()), 0, 0, 0};
        sws_scale(sws, f->data, f->linesize, 0, f->height, dst, dstStride);
        return true;
    }
};

struct DecodeWorker::Session
{
    AVFormatContext *fmt = nullptr;
    AVCodecContext *dec = nullptr;
    AVPacket *pkt = nullptr;
    AVFrame *frame = nullptr;
    Converter converter;
    int stream = -1;
    AVRational timeBase{1, 1000000};
    qint64 frameDurationUs = 40000;
    bool realtime = false;
    bool waitingKey = true;
    int skippedBeforeKey = 0;
    bool buffered = false;
    qint64 bufferedAmount = 0;
    qint64 firstBufferPtsUs = AV_NOPTS_VALUE;
    // Display clock: wall time (µs since the worker's clock started) that
    // corresponds to basePtsUs.
    qint64 baseWallUs = 0;
    qint64 basePtsUs = AV_NOPTS_VALUE;
    qint64 lastPtsUs = AV_NOPTS_VALUE;
    // Converted pictures, reused once the renderers let go of them.
    QImage images[3];

    ~Session()
    {
        av_frame_free(&frame);
        av_packet_free(&pkt);
        avcodec_free_context(&dec);
        avformat_close_input(&fmt);
    }
};

DecodeWorker::DecodeWorker(const SessionConfig &config, QObject *parent)
    : QThread(parent), m_config(config), m_held(av_frame_alloc()), m_heldConverter(new Converter)
{
    m_clock.start();
}

DecodeWorker::~DecodeWorker()
{
    requestStop();
    wait();
    av_frame_free(&m_held);
}

void DecodeWorker::requestStop()
{
    m_abort.store(true);
}

void DecodeWorker::setOutput(bool enabled, const QSize &size, const QSize &sourceSize, int swsFlags)
{
    QMutexLocker lock(&m_mutex);
    m_outputEnabled = enabled;
    m_outputSize = size;
    m_outputSourceSize = sourceSize;
    m_swsFlags = swsFlags;
}

QImage DecodeWorker::takeFrame()
{
    QMutexLocker lock(&m_mutex);
    m_framePending.store(false);
    QImage frame = m_frame;
    m_frame = QImage();
    return frame;
}

int DecodeWorker::interruptCallback(void *opaque)
{
    auto *self = static_cast<DecodeWorker *>(opaque);
    if (self->m_abort.load())
        return 1;
    if (self->m_config.interruptOnTimeout && self->m_deadlineMs >= 0 &&
        self->m_clock.elapsed() > self->m_deadlineMs) {
        self->m_timedOut = true;
        return 1;
    }
    return 0;
}

void DecodeWorker::armDeadline()
{
    m_timedOut = false;
    m_deadlineMs = m_clock.elapsed() + m_config.timeoutMs;
}

void DecodeWorker::setStatus(MediaStatus status)
{
    if (m_status == status)
        return;
    m_status = status;
    emit statusChanged(status);
}

void DecodeWorker::fail(AVError::ErrorCode code, int ffmpegError, const QString &detail)
{
    const AVError error(code, ffmpegError, detail);
    qCDebug(lcMedia).noquote() << m_config.url << error.string();
    emit failed(error);
}

void DecodeWorker::run()
{
    setStatus(LoadingMedia);
    int runsLeft = m_config.repeat;
    bool first = true;
    MediaStatus last = NoMedia;
    for (;;) {
        const Outcome outcome = playOnce(first);
        first = false;
        if (outcome == Outcome::Aborted) {
            last = NoMedia;
            break;
        }
        if (outcome == Outcome::Failed) {
            // A session that never opened is an invalid input; one that
            // played and then broke has stalled.
            last = m_opened.load() ? StalledMedia : InvalidMedia;
            break;
        }
        if (runsLeft == 0) {
            last = EndOfMedia;
            break;
        }
        if (runsLeft > 0)
            --runsLeft;
        qCDebug(lcMedia).noquote() << m_config.url << "repeating";
    }
    m_finalStatus.store(last);
    if (last != NoMedia)
        setStatus(last);
}

DecodeWorker::Outcome DecodeWorker::playOnce(bool first)
{
    Session s;
    // Closing talks to the peer too (RTSP says goodbye): it gets a time-out
    // of its own, armed before the session is released on every path.
    const Outcome openOutcome = openInput(s);
    if (openOutcome != Outcome::Ended) {
        armDeadline();
        return openOutcome;
    }
    if (first) {
        m_opened.store(true);
        setStatus(LoadedMedia);
        const AVCodecParameters *par = s.fmt->streams[s.stream]->codecpar;
        emit opened(QSize(par->width, par->height));
    }
    const Outcome outcome = decodeLoop(s);
    armDeadline();
    return outcome;
}

DecodeWorker::Outcome DecodeWorker::openInput(Session &s)
{
    s.fmt = avformat_alloc_context();
    s.pkt = av_packet_alloc();
    s.frame = av_frame_alloc();
    if (!s.fmt || !s.pkt || !s.frame) {
        fail(AVError::ResourceError, AVERROR(ENOMEM));
        return Outcome::Failed;
    }
    s.fmt->interrupt_callback.callback = &DecodeWorker::interruptCallback;
    s.fmt->interrupt_callback.opaque = this;

    AVDictionary *formatOptions = toDictionary(m_config.formatOptions);
    armDeadline();
    // On failure avformat_open_input frees the context and sets it to null.
    int ret =
        avformat_open_input(&s.fmt, m_config.url.toUtf8().constData(), nullptr, &formatOptions);
    const QString unusedFormat = leftoverOptions(formatOptions);
    av_dict_free(&formatOptions);
    if (m_abort.load())
        return Outcome::Aborted;
    if (ret < 0) {
        fail(m_timedOut ? AVError::OpenTimedout : AVError::OpenError, ret);
        return Outcome::Failed;
    }
    if (!unusedFormat.isEmpty())
        qCDebug(lcMedia).noquote() << m_config.url << "format options not used:" << unusedFormat;

    armDeadline();
    ret = avformat_find_stream_info(s.fmt, nullptr);
    if (m_abort.load())
        return Outcome::Aborted;
    // Probing cut off by the time-out may still end with what it had found:
    // the input has stalled all the same.
    if (ret < 0 || m_timedOut) {
        fail(m_timedOut ? AVError::FindStreamInfoTimedout : AVError::FindStreamInfoError,
             ret < 0 ? ret : AVERROR_EXIT);
        return Outcome::Failed;
    }
    disarmDeadline();

    const AVCodec *codec = nullptr;
    s.stream = av_find_best_stream(s.fmt, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (s.stream == AVERROR_DECODER_NOT_FOUND) {
        fail(AVError::VideoCodecNotFound, s.stream);
        return Outcome::Failed;
    }
    if (s.stream < 0) {
        fail(AVError::StreamNotFound, s.stream);
        return Outcome::Failed;
    }
    // Only the picture is played: every other stream is dropped at the demuxer.
    for (unsigned i = 0; i < s.fmt->nb_streams; ++i)
        if (int(i) != s.stream)
            s.fmt->streams[i]->discard = AVDISCARD_ALL;
    AVStream *st = s.fmt->streams[s.stream];
    s.timeBase = st->time_base;
    const AVRational rate = av_guess_frame_rate(s.fmt, st, nullptr);
    if (rate.num > 0 && rate.den > 0)
        s.frameDurationUs = av_rescale(1000000, rate.den, rate.num);
    s.realtime = isRealtimeInput(s.fmt, m_config.url);

    s.dec = avcodec_alloc_context3(codec);
    if (!s.dec) {
        fail(AVError::ResourceError, AVERROR(ENOMEM));
        return Outcome::Failed;
    }
    ret = avcodec_parameters_to_context(s.dec, st->codecpar);
    if (ret < 0) {
        fail(AVError::OpenCodecError, ret);
        return Outcome::Failed;
    }
    s.dec->pkt_timebase = st->time_base;
    // One thread per picture: previews are small and cameras send one slice
    // per frame, so extra slice threads would only wait. Slice threading
    // (no added delay) is kept for callers that ask for more threads through
    // the codec options, which override both settings.
    s.dec->thread_count = 1;
    s.dec->thread_type = FF_THREAD_SLICE;
    AVDictionary *codecOptions = toDictionary(m_config.videoCodecOptions);
    ret = avcodec_open2(s.dec, codec, &codecOptions);
    const QString unusedCodec = leftoverOptions(codecOptions);
    av_dict_free(&codecOptions);
    if (ret < 0) {
        fail(AVError::OpenCodecError, ret);
        return Outcome::Failed;
    }
    if (!unusedCodec.isEmpty())
        qCDebug(lcMedia).noquote() << m_config.url << "codec options not used:" << unusedCodec;
    return Outcome::Ended;
}

DecodeWorker::Outcome DecodeWorker::decodeLoop(Session &s)
{
    setStatus(BufferingMedia);
    for (;;) {
        armDeadline();
        const int ret = av_read_frame(s.fmt, s.pkt);
        disarmDeadline();
        if (m_abort.load())
            return Outcome::Aborted;
        if (m_timedOut) {
            // The read was cut off by the time-out. FFmpeg then hands over
            // what its parser still held as if it had been read: the input has
            // stalled all the same, and reading on would wait a second
            // time-out before saying so.
            av_packet_unref(s.pkt);
            fail(AVError::ReadTimedout, ret < 0 ? ret : AVERROR_EXIT);
            return Outcome::Failed;
        }
        if (ret == AVERROR(EAGAIN))
            continue;
        if (ret == AVERROR_EOF) {
            // Drain the pictures the decoder still holds.
            if (!s.waitingKey && avcodec_send_packet(s.dec, nullptr) >= 0)
                handleFrame(s);
            return m_abort.load() ? Outcome::Aborted : Outcome::Ended;
        }
        if (ret < 0) {
            fail(AVError::ReadError, ret);
            return Outcome::Failed;
        }
        if (s.pkt->stream_index != s.stream) {
            av_packet_unref(s.pkt);
            continue;
        }

        if (!s.buffered) {
            const qint64 ptsUs = s.pkt->pts == AV_NOPTS_VALUE
                                     ? AV_NOPTS_VALUE
                                     : av_rescale_q(s.pkt->pts, s.timeBase, AVRational{1, 1000000});
            switch (m_config.bufferMode) {
            case BufferPackets:
                s.bufferedAmount += 1;
                break;
            case BufferBytes:
                s.bufferedAmount += s.pkt->size;
                break;
            case BufferTime:
                if (ptsUs != AV_NOPTS_VALUE) {
                    if (s.firstBufferPtsUs == AV_NOPTS_VALUE)
                        s.firstBufferPtsUs = ptsUs;
                    s.bufferedAmount = (ptsUs - s.firstBufferPtsUs) / 1000;
                }
                break;
            }
            if (s.bufferedAmount >= m_config.bufferValue) {
                s.buffered = true;
                setStatus(BufferedMedia);
            }
        }

        if (s.waitingKey) {
            if (!(s.pkt->flags & AV_PKT_FLAG_KEY) &&
                s.skippedBeforeKey < kMaxPacketsBeforeKeyframe) {
                ++s.skippedBeforeKey;
                av_packet_unref(s.pkt);
                continue;
            }
            if (s.skippedBeforeKey > 0)
                qCDebug(lcMedia).noquote() << m_config.url << "skipped" << s.skippedBeforeKey
                                           << "packets before a keyframe";
            s.waitingKey = false;
        }

        const int sent = avcodec_send_packet(s.dec, s.pkt);
        av_packet_unref(s.pkt);
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            // A damaged packet costs one picture, not the session.
            qCDebug(lcMedia).noquote() << m_config.url << "packet rejected by the decoder"
                                       << AVError(AVError::NoError, sent).string();
            continue;
        }
        handleFrame(s);
        if (m_abort.load())
            return Outcome::Aborted;
    }
}

void DecodeWorker::handleFrame(Session &s)
{
    while (!m_abort.load()) {
        const int ret = avcodec_receive_frame(s.dec, s.frame);
        if (ret < 0)
            return; // EAGAIN: needs more input; EOF: drained; errors: next packet
        m_decodedFrames.fetch_add(1);
        const QSize size(s.frame->width, s.frame->height);
        if (size != m_lastSourceSize) {
            m_lastSourceSize = size;
            emit sourceSizeChanged(size);
        }
        qint64 ptsUs = AV_NOPTS_VALUE;
        if (s.frame->best_effort_timestamp != AV_NOPTS_VALUE)
            ptsUs =
                av_rescale_q(s.frame->best_effort_timestamp, s.timeBase, AVRational{1, 1000000});
        else if (s.lastPtsUs != AV_NOPTS_VALUE)
            ptsUs = s.lastPtsUs + s.frameDurationUs;
        pace(s, ptsUs);
        if (!m_abort.load())
            convertAndPublish(s);
        av_frame_unref(s.frame);
    }
}

void DecodeWorker::pace(Session &s, qint64 ptsUs)
{
    // Live inputs are shown as soon as they are decoded: waiting would only
    // add delay. Files follow their time stamps, or a fixed rate when set.
    const bool fixedRate = m_config.frameRate > 0.0;
    if (s.realtime && !fixedRate) {
        s.lastPtsUs = ptsUs;
        return;
    }
    if (fixedRate) {
        const qint64 step = qint64(1000000.0 / m_config.frameRate);
        ptsUs = s.lastPtsUs == AV_NOPTS_VALUE ? 0 : s.lastPtsUs + step;
    }
    s.lastPtsUs = ptsUs;
    if (ptsUs == AV_NOPTS_VALUE)
        return;
    const qint64 nowUs = m_clock.nsecsElapsed() / 1000;
    if (s.basePtsUs == AV_NOPTS_VALUE) {
        s.basePtsUs = ptsUs;
        s.baseWallUs = nowUs;
        return;
    }
    const qint64 dueUs = s.baseWallUs + (ptsUs - s.basePtsUs);
    const qint64 waitUs = dueUs - nowUs;
    if (waitUs <= 0 || waitUs > kMaxPaceGapUs) {
        // Late (or a jump in the stamps): show now and measure from here, so
        // that lateness never accumulates.
        s.basePtsUs = ptsUs;
        s.baseWallUs = nowUs;
        return;
    }
    // Sleep in short steps so that a stop request is honoured promptly.
    qint64 left = waitUs;
    while (left > 0 && !m_abort.load()) {
        QThread::usleep(static_cast<unsigned long>(qMin<qint64>(left, 10000)));
        left = dueUs - m_clock.nsecsElapsed() / 1000;
    }
}

QImage DecodeWorker::reusableImage(Session &s, const QSize &size)
{
    // A picture of the session's own that nobody else holds any more (the
    // renderers moved on to a newer one) takes the next frame: no buffer is
    // allocated and freed per frame.
    QImage *freeSlot = nullptr;
    for (QImage &image : s.images) {
        if (image.isNull() || image.size() != size) {
            if (!freeSlot)
                freeSlot = &image;
            continue;
        }
        if (image.isDetached()) {
            // Pairs with the release of the last other holder's reference.
            std::atomic_thread_fence(std::memory_order_acquire);
            return image;
        }
    }
    QImage image = allocateImage(size);
    if (freeSlot && !image.isNull())
        *freeSlot = image;
    return image;
}

QSize DecodeWorker::targetFor(const QSize &source) const
{
    const QSize target = m_outputSourceSize == source ? m_outputSize : QSize();
    return target.isEmpty() ? source : target;
}

void DecodeWorker::convertAndPublish(Session &s)
{
    const AVFrame *f = s.frame;
    QSize target;
    int flags;
    {
        QMutexLocker lock(&m_mutex);
        if (!m_outputEnabled) {
            // Nobody sees the picture: it is not converted, only kept in case
            // an output shows up before the next one. The decoder's frame is
            // handed over as it is, without taking new references.
            av_frame_unref(m_held);
            av_frame_move_ref(m_held, s.frame);
            return;
        }
        av_frame_unref(m_held);
        target = targetFor(QSize(f->width, f->height));
        flags = m_swsFlags;
    }

    QImage image = reusableImage(s, target);
    if (image.isNull() || !s.converter.convert(f, image, flags, m_config.url))
        return;
    m_convertedFrames.fetch_add(1);

    bool notify;
    {
        QMutexLocker lock(&m_mutex);
        m_frame = image; // an unshown older frame is dropped: only the latest counts
        notify = !m_framePending.exchange(true);
    }
    if (notify && m_notifier)
        m_notifier->framePending();
}

QImage DecodeWorker::convertHeldFrame()
{
    QMutexLocker lock(&m_mutex);
    if (!m_outputEnabled || !m_held->buf[0])
        return QImage();
    QImage image = allocateImage(targetFor(QSize(m_held->width, m_held->height)));
    const bool done =
        !image.isNull() && m_heldConverter->convert(m_held, image, m_swsFlags, m_config.url);
    av_frame_unref(m_held);
    if (!done)
        return QImage();
    m_convertedFrames.fetch_add(1);
    return image;
}

} // namespace Media
