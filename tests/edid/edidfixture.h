#pragma once

#include "cchelper.h"
#include "helpers.h"
#include "kitmessagebox.h"
#include "messageboxhook.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMutex>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <functional>

// Every box the console raises, of the link's hook and of both kit families,
// in the order they came.
struct BoxLog
{
    QStringList texts;
    VortanHelper::MessageBoxHandler previousHandler;
    VortanHelper::MessageBoxInterceptor previousInterceptor;
    BoxLog()
    {
        previousHandler = VortanHelper::setMessageBoxHandler(
            [this](VortanHelper::MessageKind, const QString &text, const QString &) {
                texts << text;
                return true;
            });
        previousInterceptor = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                texts << r.text;
                return 1;
            });
    }
    ~BoxLog()
    {
        VortanHelper::setMessageBoxHandler(previousHandler);
        VortanHelper::setMessageBoxInterceptor(previousInterceptor);
    }
};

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

// Parent of the pending modal drivers below.
inline QObject *modalDrivers()
{
    static QObject owner;
    return &owner;
}

// Ends the drivers that found no dialog (call when a test ends, so that none
// acts on the next test's dialogs).
inline void stopModalDrivers()
{
    qDeleteAll(modalDrivers()->findChildren<QTimer *>(QString(), Qt::FindDirectChildrenOnly));
}

// Runs fn on the first modal widget of type T once it is up (from inside the
// exec() that is about to start); fails the wait after timeoutMs.
template <class T>
void whenModal(std::function<void(T *)> fn, bool *seen = nullptr, int timeoutMs = 5000)
{
    auto *timer = new QTimer(modalDrivers());
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, seen, deadline] {
        T *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget && !deadline->hasExpired())
            return;
        timer->stop();
        timer->deleteLater();
        if (widget) {
            if (seen)
                *seen = true;
            fn(widget);
            // A dialog the test failed to end must not hang the test run.
            QPointer<T> left(widget);
            QTimer::singleShot(3000, [left] {
                if (left && left->isVisible())
                    left->reject();
            });
        }
    });
    timer->start();
}

// A stand-in matrix with one scripted answer: it records every byte it gets
// and answers the first command (the first ".") with reply and a line end.
class ScriptedDevice : public QThread
{
public:
    explicit ScriptedDevice(const QByteArray &reply) : m_reply(reply) {}
    ~ScriptedDevice() override
    {
        m_stop = true;
        wait();
    }
    quint16 listen()
    {
        start();
        m_ready.acquire();
        return m_port;
    }
    QByteArray received()
    {
        QMutexLocker locker(&m_mutex);
        return m_bytes;
    }

protected:
    void run() override
    {
        QTcpServer server;
        server.listen(QHostAddress::LocalHost, 0);
        m_port = server.serverPort();
        m_ready.release();
        QTcpSocket *socket = nullptr;
        bool answered = false;
        while (!m_stop) {
            if (!socket) {
                if (server.waitForNewConnection(20))
                    socket = server.nextPendingConnection();
                continue;
            }
            if (!socket->waitForReadyRead(20))
                continue;
            const QByteArray bytes = socket->readAll();
            bool command = false;
            {
                QMutexLocker locker(&m_mutex);
                m_bytes += bytes;
                command = m_bytes.contains('.');
            }
            if (command && !answered) {
                answered = true;
                socket->write(m_reply + "\r\n");
                socket->waitForBytesWritten(1000);
            }
        }
        delete socket;
    }

private:
    QByteArray m_reply;
    quint16 m_port = 0;
    QSemaphore m_ready;
    QMutex m_mutex;
    QByteArray m_bytes;
    std::atomic<bool> m_stop{false};
};
