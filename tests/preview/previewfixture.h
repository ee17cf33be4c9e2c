#pragma once

#include "avplayercontrol.h"
#include "cchelper.h"
#include "centerwindow.h"
#include "cusermanage.h"
#include "mcentermainwindow.h"
#include "simthread.h"
#include "vortanhelper.h"

#include <QDeadlineTimer>
#include <QtTest>

// Shared steps of the preview suites: the link to an in-process matrix-sim,
// the administrator's start-up, and tearing the singletons down again.
namespace PreviewFixture {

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

// Logs in as the administrator for the given card letters.
inline void loginAdmin(const QString &inLetters, const QString &outLetters)
{
    CUserManage::deleteInstance();
    VortanHelper::bIsAdmin = true;
    VortanHelper::lLoginID = 1;
    VortanHelper::Device_Type = 4 * qMax(inLetters.size(), outLetters.size());
    VortanHelper::strInCardTypeList = inLetters;
    VortanHelper::strOutCardTypeList = outLetters;
}

// Creates the central window and lets its start-up sequence finish.
inline CenterWindow *startCenter()
{
    CenterWindow *center = CenterWindow::getInstance();
    QDeadlineTimer deadline(30000);
    while (!center->startupDone() && !deadline.hasExpired())
        QTest::qWait(10);
    return center->startupDone() ? center : nullptr;
}

// The commands the matrix took since the last clear, trimmed.
inline QList<QByteArray> wire(SimThread &sim)
{
    QList<QByteArray> out;
    for (const QByteArray &raw : sim.received())
        out << raw.trimmed();
    return out;
}

inline void tearDown()
{
    delete AvPlayerControl::existingInstance();
    delete CenterWindow::existingInstance();
    delete MCenterMainWindow::existingInstance();
    CCHelper::getInstance()->disConnectToDevice();
    CUserManage::deleteInstance();
}

} // namespace PreviewFixture
