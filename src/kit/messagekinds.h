#pragma once

#include <QtGlobal>

// The three message kinds shared by both message-box families: default title
// (translated in the box's own context), icon and whether Cancel shows.
struct KitMessageKind
{
    const char *defaultTitle;
    const char *iconStyle;
    bool cancelShown;
};

enum KitMessageKindValue { KitInformation = 0, KitQuestion = 1, KitError = 2 };

// The table entry of kind, or null for any other value.
const KitMessageKind *kitMessageKind(int kind);
