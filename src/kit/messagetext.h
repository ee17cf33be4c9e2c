#pragma once

#include <QSize>

class QLayout;
class QTextEdit;
class QWidget;

// The text of the kit's message boxes: read-only and selectable; a word
// longer than a line (a stream address, a folder path) wraps at any
// character; a text taller than the largest box scrolls.
namespace MessageText {

QTextEdit *createView(QWidget *parent);

// Sizes view (the text row of boxLayout, beside the 35-pixel icon) to its
// text: as wide as the widest line, between the base and the largest box,
// and as tall as the text at that width. The largest box stays inside the
// primary screen's available area. Returns the box size.
QSize fit(QTextEdit *view, QLayout *boxLayout, const QSize &base, const QSize &largest);

} // namespace MessageText
