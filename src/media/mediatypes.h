#pragma once

#include <QMetaType>
#include <QObject>

// Enumerations shared by the player and its renderers. The numeric values
// are part of the interface: callers compare media states by number.
namespace Media {
Q_NAMESPACE

enum MediaStatus {
    UnknownMediaStatus = 0,
    NoMedia = 1,        // nothing loaded: never played, or stopped
    LoadingMedia = 2,   // opening the address and probing the streams
    LoadedMedia = 3,    // opened, decoder ready, no packet read yet
    StalledMedia = 4,   // reading stopped: the peer went silent or the link broke
    BufferingMedia = 5, // reading, buffer not yet filled
    BufferedMedia = 6,  // reading with the buffer filled
    EndOfMedia = 7,     // the input ended and no repeat is left
    InvalidMedia = 8    // the address could not be opened or holds no playable video
};
Q_ENUM_NS(MediaStatus)

// What the buffer value counts before the player reports itself buffered.
enum BufferMode {
    BufferTime = 0,   // milliseconds of video
    BufferBytes = 1,  // bytes of video packets
    BufferPackets = 2 // video packets
};
Q_ENUM_NS(BufferMode)

// How a renderer fits the picture into its widget.
enum OutAspectRatioMode {
    RendererAspectRatio = 0, // the picture fills the whole widget
    VideoAspectRatio = 1,    // the picture keeps its own aspect ratio, centred
    CustomAspectRatio = 2    // the picture takes the ratio given to the renderer, centred
};
Q_ENUM_NS(OutAspectRatioMode)

// Scaling quality of the picture, traded against processor time.
enum Quality { QualityDefault = 0, QualityBest = 1, QualityFastest = 2 };
Q_ENUM_NS(Quality)

} // namespace Media

Q_DECLARE_METATYPE(Media::MediaStatus)
