#include "messagekinds.h"

#include <QCoreApplication>

namespace {
// The titles are translated by the boxes themselves; these marks put them into
// both boxes' translation contexts.
const char *const kTitles[] = {
    QT_TRANSLATE_NOOP("FMessageBoxDialog", "提示"),
    QT_TRANSLATE_NOOP("FMessageBoxDialog", "询问"),
    QT_TRANSLATE_NOOP("FMessageBoxDialog", "错误"),
    QT_TRANSLATE_NOOP("CMeetingMessageBoxDialog", "提示"),
    QT_TRANSLATE_NOOP("CMeetingMessageBoxDialog", "询问"),
    QT_TRANSLATE_NOOP("CMeetingMessageBoxDialog", "错误"),
};

const KitMessageKind kKinds[] = {
    {kTitles[0], "border-image: url(skin/images/info.png);", false},
    {kTitles[1], "border-image: url(skin/images/question.png);", true},
    {kTitles[2], "border-image: url(skin/images/error.png);", false},
};
} // namespace

const KitMessageKind *kitMessageKind(int kind)
{
    if (kind < 0 || kind > 2)
        return nullptr;
    return &kKinds[kind];
}
