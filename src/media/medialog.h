#pragma once

#include <QLoggingCategory>

namespace Media {

Q_DECLARE_LOGGING_CATEGORY(lcMedia)  // the player's own messages
Q_DECLARE_LOGGING_CATEGORY(lcFFmpeg) // FFmpeg's messages, forwarded

enum class LogLevel { Off, Error, Warning, Info, Debug };

// FFmpeg's own log: Off silences it; any other level forwards FFmpeg's
// messages of that level and above to the lcFFmpeg category instead of stderr.
void setFFmpegLogLevel(LogLevel level);
// The player's own messages (lcMedia) of the given level and above.
void setLogLevel(LogLevel level);

} // namespace Media
