#include "cchelper.h"

#include "helpers.h"
#include "messageboxhook.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QIODevice>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

Q_LOGGING_CATEGORY(lcLink, "orvix.link")

CCHelper *CCHelper::s_instance = nullptr;

namespace {
constexpr int kConnectWaitMs = 6000;
constexpr int kWriteWaitMs = 6000;
constexpr int kPingWaitMs = 3000;
constexpr int kSettleMs = 200;
constexpr int kEdidPasses = 15;

void deleteLinkAtExit()
{
    CCHelper::destroyInstance();
}
} // namespace

CCHelper *CCHelper::getInstance()
{
    if (!s_instance) {
        static QMutex mutex;
        QMutexLocker locker(&mutex);
        if (!s_instance) {
            s_instance = new CCHelper;
            static bool registered = false;
            if (!registered) {
                registered = true;
                qAddPostRoutine(deleteLinkAtExit);
            }
        }
    }
    return s_instance;
}

void CCHelper::destroyInstance()
{
    delete s_instance; // the destructor resets the pointer
}

CCHelper::CCHelper(QObject *parent) : QObject(parent)
{
    m_socket = new QTcpSocket(this);
    m_socket->abort();
    connect(m_socket, &QTcpSocket::connected, this, &CCHelper::on_client_connected);
    connect(m_socket, &QTcpSocket::readyRead, this, &CCHelper::new_data_received);
    connect(m_socket, &QTcpSocket::bytesWritten, this,
            [this](qint64 bytes) { on_client_trasferred(bytes); });
    connect(m_socket, &QAbstractSocket::errorOccurred, this,
            qOverload<QAbstractSocket::SocketError>(&CCHelper::displayError));

    m_serial = new QSerialPort(this);
    connect(m_serial, &QSerialPort::readyRead, this, &CCHelper::new_data_received);
    connect(m_serial, &QSerialPort::bytesWritten, this,
            [this](qint64 bytes) { on_client_trasferred(bytes); });
    connect(m_serial, &QSerialPort::errorOccurred, this,
            qOverload<QSerialPort::SerialPortError>(&CCHelper::displayError));

    // One pending attempt at most: every schedule restarts this timer.
    m_reconnectTimer = new QTimer(this);
    m_reconnectTimer->setSingleShot(true);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CCHelper::onReconnectDue);
}

CCHelper::~CCHelper()
{
    detachDisconnected();
    if (m_device && m_device->isOpen())
        m_device->close();
    m_socket->deleteLater();
    m_serial->deleteLater();
    m_device = nullptr;
    if (s_instance == this)
        s_instance = nullptr;
    m_readMode = 0;
}

void CCHelper::attachDisconnected()
{
    connect(m_socket, &QTcpSocket::disconnected, this, &CCHelper::on_client_disconnected,
            Qt::UniqueConnection);
}

void CCHelper::detachDisconnected()
{
    disconnect(m_socket, &QTcpSocket::disconnected, this, &CCHelper::on_client_disconnected);
}

void CCHelper::connectToDevice(int type, const QString &address, int port,
                               const QString &serialName)
{
    detachDisconnected();
    if (isConnected()) {
        detachDisconnected();
        if (m_device && m_device->isOpen())
            m_device->close();
    }

    m_connectType = type;
    m_address = address;
    m_port = port;
    m_serialName = serialName;

    if (type == 0) {
        m_socket->abort();
        m_device = m_socket;
        attachDisconnected();
        m_socket->connectToHost(address, static_cast<quint16>(port), QIODevice::ReadWrite,
                                QAbstractSocket::AnyIPProtocol);
        if (!m_socket->waitForConnected(kConnectWaitMs)) {
            emit clientConnectTimeout();
            if (m_autoReconnect)
                scheduleReconnect();
        }
    } else if (type == 1) {
        m_device = m_serial;
        m_serial->setPortName(serialName);
        if (m_serial->open(QIODevice::ReadWrite)) {
            emit message(tr("打开串口成功！"));
            m_serial->flush();
            m_serial->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections);
            m_serial->setDataBits(QSerialPort::Data8);
            m_serial->setParity(QSerialPort::NoParity);
            m_serial->setStopBits(QSerialPort::OneStop);
            m_serial->setFlowControl(QSerialPort::NoFlowControl);
            emit clientConnected();
        } else {
            emit clientConnectTimeout();
            if (m_autoReconnect)
                scheduleReconnect();
            emit message(tr("打开串口失败！"));
        }
    }
}

void CCHelper::disConnectToDevice()
{
    detachDisconnected();
    if (m_device && m_device->isOpen())
        m_device->close();
}

bool CCHelper::isConnected()
{
    if (!m_device || !m_device->isOpen())
        return false;
    qCDebug(lcLink) << "连接类型:" << m_connectType;
    if (m_connectType == 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState)
            return false;
        qCDebug(lcLink) << "连接IP：" << m_address;
        if (!VortanHelper::pingHost(m_address, kPingWaitMs)) {
            disConnectToDevice();
            on_client_disconnected();
            return false;
        }
        return true;
    }
    return m_connectType == 1;
}

bool CCHelper::linkIsUp() const
{
    if (!m_device || !m_device->isOpen())
        return false;
    if (m_connectType == 0)
        return m_socket->state() == QAbstractSocket::ConnectedState;
    return m_connectType == 1;
}

void CCHelper::setAutoReconnect(bool on)
{
    m_autoReconnect = on;
    if (on && !isConnected())
        scheduleReconnect();
}

bool CCHelper::reconnectPending() const
{
    return m_reconnectTimer->isActive();
}

void CCHelper::scheduleReconnect()
{
    m_reconnectTimer->start(m_reconnectDelayMs);
}

void CCHelper::onReconnectDue()
{
    // A stale attempt must never tear down a working link.
    if (linkIsUp())
        return;
    reConnect();
}

void CCHelper::reConnect()
{
    emit message(tr("正在重连..."));
    connectToDevice(m_connectType, m_address, m_port, m_serialName);
}

void CCHelper::on_client_connected()
{
    emit clientConnected();
}

void CCHelper::on_client_timeout()
{
    emit clientConnectTimeout();
    if (m_autoReconnect)
        scheduleReconnect();
}

void CCHelper::on_client_disconnected()
{
    emit clientDisConnected();
    if (m_autoReconnect)
        scheduleReconnect();
}

void CCHelper::on_client_trasferred(qlonglong bytes)
{
    qCDebug(lcLink) << tr("客户端已发送: %1 字节.").arg(bytes);
}

void CCHelper::displayError(QAbstractSocket::SocketError error)
{
    Q_UNUSED(error)
    const QString text = m_device ? m_device->errorString() : m_socket->errorString();
    emit message(tr("通讯错误: ") + text);
}

void CCHelper::displayError(QSerialPort::SerialPortError error)
{
    if (error == QSerialPort::NoError)
        return;
    emit message(tr("通讯错误: ") + m_serial->errorString());
    if (error == QSerialPort::WriteError || error == QSerialPort::ReadError ||
        error == QSerialPort::ResourceError) {
        detachDisconnected();
        if (m_device && m_device->isOpen())
            m_device->close();
        emit clientDisConnected();
        if (m_autoReconnect)
            scheduleReconnect();
    }
}

int CCHelper::replyWaitMs(const QByteArray &command, int deviceType, bool textForm,
                          QList<int> *changes)
{
    int wait = 6000;
    auto change = [&](int value) {
        wait = value;
        if (changes)
            changes->append(value);
    };
    if (command.contains("EDIDUpgrade"))
        change(10000);
    if (deviceType == 144)
        change(15000);
    if (deviceType == 160)
        change(15000);
    if (textForm && command == "GetBackupPort.")
        wait = 3000;
    return wait;
}

bool CCHelper::sendData(const QString &command, QString &reply, QByteArray &replyBytes,
                        bool waitReply, bool latin1)
{
    if (command.trimmed().isEmpty())
        return true;
    if (!isConnected()) {
        VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error, tr("未连接"));
        return false;
    }
    if (!m_sendLock.tryLock())
        return false;
    const QByteArray bytes = latin1 ? command.toLatin1() : command.toLocal8Bit();
    return transfer(bytes, reply, replyBytes, waitReply, true);
}

bool CCHelper::sendData(const QString &command, QString &reply, bool waitReply)
{
    QByteArray bytes;
    return sendData(command, reply, bytes, waitReply, false);
}

bool CCHelper::sendData(const QString &command, bool waitReply, bool latin1)
{
    QString reply;
    QByteArray bytes;
    return sendData(command, reply, bytes, waitReply, latin1);
}

bool CCHelper::sendEdidData(const QByteArray &data, QString &reply, QByteArray &replyBytes,
                            bool waitReply, bool latin1)
{
    Q_UNUSED(latin1)
    if (data.trimmed().isEmpty())
        return true;
    if (!isConnected()) {
        VortanHelper::raiseMessageBox(VortanHelper::MessageKind::Error, tr("未连接"));
        return false;
    }
    if (!m_sendLock.tryLock())
        return false;
    return transfer(data, reply, replyBytes, waitReply, false);
}

bool CCHelper::sendEdidData(const QByteArray &data, bool waitReply, bool latin1)
{
    QString reply;
    QByteArray bytes;
    return sendEdidData(data, reply, bytes, waitReply, latin1);
}

bool CCHelper::transfer(const QByteArray &bytes, QString &reply, QByteArray &replyBytes,
                        bool waitReply, bool textForm)
{
    // Released on every path, before the reply lines are handed on, so that
    // slots reacting to a line may send again.
    struct LockRelease
    {
        QMutex &mutex;
        bool held = true;
        void release()
        {
            if (held) {
                held = false;
                mutex.unlock();
            }
        }
        ~LockRelease() { release(); }
    } lock{m_sendLock};

    QIODevice *device = m_device;
    device->write(bytes);

    QList<int> changes;
    const int wait = replyWaitMs(bytes, VortanHelper::Device_Type, textForm, &changes);
    for (int value : qAsConst(changes))
        qCDebug(lcLink) << "等待数据延时: " << value;

    if (!device->waitForBytesWritten(kWriteWaitMs)) {
        emit message(tr("发送数据失败: %1").arg(device->errorString()));
        return false;
    }
    qCDebug(lcLink) << (textForm ? "SendData:" : "sendEdidData:") << bytes;
    if (!waitReply)
        return true;

    // An EDID block (read mode 1) need not hold a line end: its first byte
    // starts the gathering below, which ends on the block's byte count.
    const bool rawBlock = textForm && m_readMode == 1;
    while (rawBlock ? device->bytesAvailable() == 0 : !device->canReadLine()) {
        if (!device->waitForReadyRead(wait)) {
            qCWarning(lcLink)
                << QStringLiteral("接收一行数据失败,原因: %1").arg(device->errorString());
            const QByteArray rest = device->readAll();
            qCDebug(lcLink) << "RecvData3:" << rest;
            return false;
        }
    }

    VortanHelper::sleepMs(kSettleMs);

    if (bytes.contains("/V")) {
        replyBytes = device->readAll();
        reply = QString::fromLocal8Bit(replyBytes);
    } else if (rawBlock) {
        for (int pass = 0; pass < kEdidPasses; ++pass) {
            replyBytes.append(device->readAll());
            if (replyBytes.size() == 256)
                break;
            // A base block that announces an extension is not complete yet.
            if (replyBytes.size() == 128 && static_cast<uchar>(replyBytes.at(126)) == 0)
                break;
            VortanHelper::sleepMs(kSettleMs);
        }
    } else {
        // Whole lines only: a line still arriving when the settle ends stays
        // in the buffer and is handed on whole, unasked, once its end comes.
        // Cut in two it would be read as two wrong lines.
        QByteArray raw;
        while (device->canReadLine())
            raw += device->readLine();
        reply = QString::fromLocal8Bit(raw);
        if (!textForm)
            qCDebug(lcLink) << "RecvData1:" << raw;
    }

    lock.release();

    const QStringList parts = reply.split(QStringLiteral("\r\n"));
    for (const QString &part : parts) {
        const QString line = part.trimmed();
        if (!line.isEmpty())
            emit clientReceived(line);
    }

    bool counts = rawBlock ? !replyBytes.trimmed().isEmpty() : !reply.trimmed().isEmpty();
    if (reply.contains(QLatin1String("error"), Qt::CaseInsensitive) ||
        reply.contains(QLatin1String("fail"), Qt::CaseInsensitive))
        counts = false;
    return counts;
}

void CCHelper::new_data_received()
{
    QIODevice *device = qobject_cast<QIODevice *>(sender());
    if (!device)
        device = m_device;
    if (!device || device != m_device)
        return;
    if (!m_sendLock.tryLock())
        return; // a waiting sender reads these bytes itself
    QStringList lines;
    while (device->canReadLine())
        lines << QString::fromLocal8Bit(device->readLine());
    m_sendLock.unlock();
    for (const QString &line : qAsConst(lines))
        emit clientReceived(line);
}
