/*
 * Builds the player's error values and their readable text: a fixed phrase per error code, then
 * FFmpeg's own explanation when an FFmpeg number was kept, then any detail in parentheses.
 */
#include "averror.h"

extern "C" {
#include <libavutil/error.h>
}

namespace Media {

AVError::AVError(ErrorCode code, int ffmpegError, const QString &detail)
    : m_code(code), m_ffmpegError(ffmpegError), m_detail(detail)
{
}

const char *AVError::codeName(ErrorCode code)
{
    switch (code) {
    case NoError:
        return "no error";
    case OpenTimedout:
        return "open timed out";
    case OpenError:
        return "open failed";
    case FindStreamInfoTimedout:
        return "stream probe timed out";
    case FindStreamInfoError:
        return "stream probe failed";
    case StreamNotFound:
        return "no video stream";
    case ReadTimedout:
        return "read timed out";
    case ReadError:
        return "read failed";
    case VideoCodecNotFound:
        return "no decoder for the video codec";
    case OpenCodecError:
        return "decoder open failed";
    case ResourceError:
        return "out of resources";
    }
    // Reached only for a value outside the enumeration, such as one cast from an integer.
    return "unknown error";
}

QString AVError::string() const
{
    QString text = QString::fromLatin1(codeName(m_code));
    // Zero means FFmpeg reported nothing, so no explanation is added; for example ReadTimedout
    // with an FFmpeg number and detail "cam 2" reads "read timed out: <FFmpeg text> (cam 2)".
    if (m_ffmpegError != 0) {
        char buf[AV_ERROR_MAX_STRING_SIZE] = {};
        av_strerror(m_ffmpegError, buf, sizeof buf);
        text += QStringLiteral(": ") + QString::fromUtf8(buf);
    }
    if (!m_detail.isEmpty())
        text += QStringLiteral(" (") + m_detail + QLatin1Char(')');
    return text;
}

} // namespace Media
