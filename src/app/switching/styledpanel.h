#pragma once

class QWidget;

// Lets the style sheet paint a plain panel's background (QWidget subclasses
// do not draw it on their own).
void paintStyledPanel(QWidget *widget);
