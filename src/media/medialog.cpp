#include "medialog.h"

#include <QByteArray>
#include <atomic>

extern "C" {
#include <libavutil/log.h>
}

namespace Media {

const char kMediaCategory[] = "orvix.media";
Q_LOGGING_CATEGORY(lcMedia, kMediaCategory)
Q_LOGGING_CATEGORY(lcFFmpeg, "orvix.media.ffmpeg")

namespace {

std::atomic<int> ffmpegThreshold{AV_LOG_WARNING};

// FFmpeg calls this from any thread; every call builds its own line.
void forwardFFmpegLog(void *avcl, int level, const char *fmt, va_list args)
{
    if (level > ffmpegThreshold.load(std::memory_order_relaxed))
        return;
    char line[1024];
    int prefix = 1;
    av_log_format_line2(avcl, level, fmt, args, line, sizeof line, &prefix);
    QByteArray text(line);
    while (text.endsWith('\n'))
        text.chop(1);
    if (text.isEmpty())
        return;
    // A stream fault is a warning for the console, whatever level FFmpeg gives it.
    if (level <= AV_LOG_WARNING)
        qCWarning(lcFFmpeg).noquote() << text;
    else if (level <= AV_LOG_INFO)
        qCInfo(lcFFmpeg).noquote() << text;
    else
        qCDebug(lcFFmpeg).noquote() << text;
}

int ffmpegLevel(LogLevel level)
{
    switch (level) {
    case LogLevel::Off:
        return AV_LOG_QUIET;
    case LogLevel::Error:
        return AV_LOG_ERROR;
    case LogLevel::Warning:
        return AV_LOG_WARNING;
    case LogLevel::Info:
        return AV_LOG_INFO;
    case LogLevel::Debug:
        return AV_LOG_DEBUG;
    }
    return AV_LOG_QUIET;
}

} // namespace

void setFFmpegLogLevel(LogLevel level)
{
    const int threshold = ffmpegLevel(level);
    ffmpegThreshold.store(threshold);
    av_log_set_level(threshold);
    av_log_set_callback(forwardFFmpegLog);
}

void setLogLevel(LogLevel level)
{
    // Chained with whatever filter is installed, so the rules of the rest of
    // the program still apply to every other category.
    static std::atomic<int> ownLevel{int(LogLevel::Debug)};
    static QLoggingCategory::CategoryFilter previous = nullptr;
    static bool installed = false;
    ownLevel.store(int(level));
    static auto filter = [](QLoggingCategory *cat) {
        if (previous)
            previous(cat);
        // Runs under the registry's lock: it must not touch any category itself.
        if (qstrcmp(cat->categoryName(), kMediaCategory) == 0) {
            const LogLevel l = LogLevel(ownLevel.load());
            cat->setEnabled(QtDebugMsg, l >= LogLevel::Debug);
            cat->setEnabled(QtInfoMsg, l >= LogLevel::Info);
            cat->setEnabled(QtWarningMsg, l >= LogLevel::Warning);
            cat->setEnabled(QtCriticalMsg, l >= LogLevel::Error);
        }
    };
    if (!installed) {
        installed = true;
        previous = QLoggingCategory::installFilter(filter);
    } else {
        // Re-running the installed filter re-applies it to every category.
        QLoggingCategory::installFilter(QLoggingCategory::installFilter(nullptr));
    }
}

} // namespace Media
