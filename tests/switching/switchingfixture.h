#pragma once

#include "cchelper.h"
#include "centerwindow.h"
#include "cusermanage.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "messageboxrecorder.h"
#include "simthread.h"
#include "testprogramfolder.h"
#include "vortanhelper.h"

#include <QtTest>

// Records the boxes of both kit families while it lives.
struct KitBoxRecorder
{
    QList<VortanHelper::MessageBoxRequest> boxes;
    VortanHelper::MessageBoxInterceptor previous;
    KitBoxRecorder()
    {
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                boxes.append(r);
                return 1;
            });
    }
    ~KitBoxRecorder() { VortanHelper::setMessageBoxInterceptor(previous); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &b : boxes)
            t << b.text;
        return t;
    }
};

// The commands the matrix took, trimmed, in order.
inline QList<QByteArray> wire(SimThread &sim)
{
    QList<QByteArray> out;
    for (const QByteArray &raw : sim.received())
        out << raw.trimmed();
    return out;
}

inline bool connectLink(quint16 port)
{
    CCHelper *link = CCHelper::getInstance();
    link->setAutoReconnect(false);
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    QDeadlineTimer deadline(5000);
    while (!link->isConnected() && !deadline.hasExpired())
        QTest::qWait(20);
    return link->isConnected();
}

// A user of group 1 with rights on the given ports; returns its Id.
inline qint64 addOperator(const QString &name, const QList<int> &inputs, const QList<int> &outputs,
                          const QList<int> &deniedOutputs = {})
{
    User_Info user;
    user.Id = 42;
    user.Group = 1;
    user.setUserName(name);
    user.setPassword(QStringLiteral("secret"));
    for (int p : inputs)
        user.InputRights.insert(p, true);
    for (int p : outputs)
        user.OutputRights.insert(p, true);
    for (int p : deniedOutputs)
        user.OutputRights.insert(p, false);
    CUserManage::getInstance()->add(user);
    return user.Id;
}

// The session a login of this user leaves: its Id and its name.
inline void logIn(qint64 id, const QString &name)
{
    VortanHelper::lLoginID = id;
    VortanHelper::strUserName = name;
}

// Creates the central window for the current globals and lets its start-up
// sequence finish.
inline CenterWindow *startCenter()
{
    CenterWindow *center = CenterWindow::getInstance();
    QDeadlineTimer deadline(30000);
    while (!center->startupDone() && !deadline.hasExpired())
        QTest::qWait(10);
    return center->startupDone() ? center : nullptr;
}

inline QString letters(int model, QChar letter = QLatin1Char('a'))
{
    return QString((model + 3) / 4, letter);
}
