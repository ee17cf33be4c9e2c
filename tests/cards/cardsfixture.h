#pragma once

#include "kitmessagebox.h"
#include "messageboxrecorder.h"

#include <QJsonObject>
#include <QStringList>
#include <QWidget>

// Records the boxes of both kit families while it lives, answering OK.
struct KitBoxes
{
    QList<VortanHelper::MessageBoxRequest> boxes;
    VortanHelper::MessageBoxInterceptor previous;
    KitBoxes()
    {
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                boxes.append(r);
                return 1;
            });
    }
    ~KitBoxes() { VortanHelper::setMessageBoxInterceptor(previous); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &b : boxes)
            t << b.text;
        return t;
    }
};

// A card object with the given halves.
inline QJsonObject cardObject(int id, const QJsonObject &in, const QJsonObject &out = {})
{
    return QJsonObject{{"id", id}, {"in-card", in}, {"out-card", out}};
}

// A child widget of the panel by object name.
template <typename T> T *child(QWidget *panel, const char *name)
{
    return panel->findChild<T *>(QString::fromLatin1(name));
}
