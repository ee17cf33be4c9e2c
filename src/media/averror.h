#pragma once

#include <QMetaType>
#include <QString>

namespace Media {

// A failure of the player: what failed, and FFmpeg's own error number when
// FFmpeg reported one (0 otherwise).
class AVError
{
public:
    enum ErrorCode {
        NoError = 0,
        OpenTimedout,           // opening the address took longer than the time-out
        OpenError,              // the address could not be opened (refused, bad options, ...)
        FindStreamInfoTimedout, // probing the streams took longer than the time-out
        FindStreamInfoError,
        StreamNotFound,     // the input holds no video stream
        ReadTimedout,       // no data arrived within the time-out while playing
        ReadError,          // the link broke while playing
        VideoCodecNotFound, // no decoder for the video codec
        OpenCodecError,     // the decoder refused to open (bad codec options, ...)
        ResourceError       // out of memory or a converter could not be made
    };

    AVError() = default;
    explicit AVError(ErrorCode code, int ffmpegError = 0, const QString &detail = QString());

    ErrorCode error() const { return m_code; }
    int ffmpegErrorCode() const { return m_ffmpegError; }
    // Readable text: what failed, FFmpeg's explanation and any detail.
    QString string() const;

    static const char *codeName(ErrorCode code);

private:
    ErrorCode m_code = NoError;
    int m_ffmpegError = 0;
    QString m_detail;
};

} // namespace Media

Q_DECLARE_METATYPE(Media::AVError)
