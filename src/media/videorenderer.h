#pragma once

#include "mediatypes.h"

#include <QImage>
#include <QSize>

class QWidget;

namespace Media {

// What the player needs of an output: where frames go and what size suits it.
// Frames are handed over on the GUI thread.
class VideoRenderer
{
public:
    virtual ~VideoRenderer() = default;

    // The widget that shows the picture (its size decides the conversion size,
    // its destruction unbinds the renderer); null for an output without one.
    virtual QWidget *widget() = 0;
    // The size in device pixels into which a frame of sourceSize is best
    // converted for this output.
    virtual QSize preferredFrameSize(const QSize &sourceSize) const = 0;
    virtual Quality quality() const = 0;
    // A new picture (format RGB32), replacing the previous one.
    virtual void receive(const QImage &frame) = 0;
    // Forgets the picture: the output shows none until the next frame.
    virtual void clearFrame() = 0;
};

} // namespace Media
