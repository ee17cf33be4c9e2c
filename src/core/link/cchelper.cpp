#include "cchelper.h"

#include "helpers.h"
#include "messageboxhook.h"
#include "modalwait.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QIODevice>
#include <QMutexLocker>
#include <QStringList>
#include <QTcpSocket>
#include <QTimer>
#include <algorithm>
#include <cstring>

Q_LOGGING_CATEGORY(lcLink, "orvix.link")

CCHelper *CCHelper::s_instance = nullptr;

namespace {
constexpr int kConnectWaitMs = 6000;
constexpr int kWriteWaitMs = 6000;
constexpr int kPingWaitMs = 3000;
constexpr int kSettleMs = 200;
// The settle is watched in slices of this length, so that a block that
// becomes whole ends its read at once.
constexpr int kSettleSliceMs = 50;
// A reply is never cut while bytes keep coming closer together than this (or
// than twice the longest pause inside one of its report lines).
constexpr int kStreamGapMs = 50;
constexpr int kEdidPasses = 15;
// The longest line the link takes, line end included. A status list of the
// largest model is a few kilobytes.
constexpr int kMaxLineBytes = 64 * 1024;

// An EDID is a base block of 128 bytes and as many 128-byte extension blocks
// as its byte 126 announces.
constexpr int kEdidBlock = 128;
int announcedEdidSize(const QByteArray &bytes)
{
    if (bytes.size() < kEdidBlock)
        return kEdidBlock;
    return kEdidBlock * (1 + static_cast<uchar>(bytes.at(126)));
}
// Whether bytes hold a whole EDID: whole blocks, at least as many as announced.
bool edidWhole(const QByteArray &bytes)
{
    return bytes.size() >= kEdidBlock && bytes.size() % kEdidBlock == 0 &&
           bytes.size() >= announcedEdidSize(bytes);
}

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

    // Nothing of an earlier connection belongs to the new one.
    dropPartialLine();
    m_unsolicited.clear();
    endBlockTail();

    m_connectType = type;
    m_address = address;
    m_port = port;
    m_serialName = serialName;

    const VortanHelper::ModalWait modal;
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
    // A listener that processes events, or the close below, may raise the
    // next error while this one is being told: it is the same loss.
    if (error == QSerialPort::NoError || m_inSerialError)
        return;
    m_inSerialError = true;
    const QString text = tr("通讯错误: ") + m_serial->errorString();
    const bool lost = error == QSerialPort::WriteError || error == QSerialPort::ReadError ||
                      error == QSerialPort::ResourceError;
    // A lost port is closed before anyone hears of it, so that it stops
    // reporting.
    if (lost) {
        detachDisconnected();
        if (m_device && m_device->isOpen())
            m_device->close();
    }
    emit message(text);
    if (lost) {
        emit clientDisConnected();
        if (m_autoReconnect)
            scheduleReconnect();
    }
    m_inSerialError = false;
}

int CCHelper::s_replyWaitLimitMs = 0;

void CCHelper::setReplyWaitLimitMs(int ms)
{
    s_replyWaitLimitMs = qMax(0, ms);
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

QString CCHelper::replyText(QByteArray bytes)
{
    bytes.resize(int(std::remove(bytes.begin(), bytes.end(), '\0') - bytes.begin()));
    return VortanHelper::deviceText(bytes);
}

bool CCHelper::replyFails(const QString &text)
{
    static const QString words[] = {QStringLiteral("error"), QStringLiteral("fail"),
                                    QStringLiteral("错误"),  QStringLiteral("錯誤"),
                                    QStringLiteral("失败"),  QStringLiteral("失敗")};
    for (const QString &word : words)
        if (text.contains(word, Qt::CaseInsensitive))
            return true;
    return false;
}

bool CCHelper::sendData(const QString &command, QString &reply, QByteArray &replyBytes,
                        bool waitReply, bool latin1)
{
    if (command.trimmed().isEmpty())
        return true;
    // The operator waits with the command: nothing reaches the pages meanwhile.
    const VortanHelper::ModalWait modal;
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
    const VortanHelper::ModalWait modal;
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
    const bool rawAddress = bytes.contains("/V");
    const bool rawBlock = textForm && m_readMode == 1;
    Intake intake;
    intake.raw = rawAddress || rawBlock;
    // Ends the gathering, frees the lock and hands on what nobody asked for.
    auto finish = [&] {
        m_intake = nullptr;
        m_lineEarly = false;
        lock.release();
        emitUnsolicited();
    };

    if (waitReply) {
        // Whatever arrived before the command is written is not its reply:
        // whole lines go the unsolicited way, and so does a line already begun.
        pull(device);
        m_lineEarly = !m_line.isEmpty() || m_lineTooLong;
        intake.activity.sinceByte.start();
        intake.beforeLine = intake.activity;
        intake.sinceAny.start();
        intake.linePiece.start();
        m_intake = &intake;
    }
    device->write(bytes);

    QList<int> changes;
    int wait = replyWaitMs(bytes, VortanHelper::Device_Type, textForm, &changes);
    if (s_replyWaitLimitMs > 0)
        wait = qMin(wait, s_replyWaitLimitMs);
    for (int value : qAsConst(changes))
        qCDebug(lcLink) << "等待数据延时: " << value;

    if (!device->waitForBytesWritten(kWriteWaitMs)) {
        const QString error = device->errorString();
        finish();
        emit message(tr("发送数据失败: %1").arg(error));
        return false;
    }
    qCDebug(lcLink) << (textForm ? "SendData:" : "sendEdidData:") << bytes;
    if (!waitReply) {
        finish();
        return true;
    }

    // One deadline for the whole wait, from the write on: the first line end
    // must come within the reply wait; bytes that trickle in without a line
    // end do not extend it.
    // An EDID block (read mode 1) need not hold a line end: its first byte
    // starts the gathering below, which ends on the block's length.
    auto arrived = [&] { return rawBlock ? !intake.bytes.isEmpty() : intake.lineEnded; };
    QElapsedTimer clock;
    clock.start();
    pull(device);
    while (!arrived()) {
        const qint64 left = wait - clock.elapsed();
        const bool more = left > 0 && device->isOpen() && device->waitForReadyRead(int(left));
        pull(device);
        if (!more && !arrived()) {
            qCWarning(lcLink)
                << QStringLiteral("接收一行数据失败,原因: %1").arg(device->errorString());
            // A line the wait ended in is kept: when its end comes, the whole
            // line goes the unsolicited way. It never starts the next reply.
            QByteArray rest = intake.bytes;
            if (!m_lineEarly)
                rest += m_line;
            qCDebug(lcLink) << "RecvData3:" << rest;
            finish();
            return false;
        }
    }

    // The reply ends once the device has been quiet for the settle time
    // after its last byte, or for twice the longest pause it made between
    // two pieces of this reply, whichever is longer; all within the same
    // deadline (plus one settle time for a line that came at the very end of
    // the wait). Pieces that keep coming while the device is still answering
    // belong to this reply, not to the next command.
    // Report lines (see setReportLineFilter) are not the device answering:
    // the quiet time runs from the last piece of any other line, but never
    // from before the line that ended the wait, whatever it was. Nor does the
    // reply end while report lines still stream in without a pause longer
    // than the stream gap (or twice the longest pause inside one of them):
    // a status list asked for is all report lines. Another console's reports
    // come whole, a line at a time, apart.
    // An EDID block waits longer for bytes it still lacks: its announced
    // length decides, and a quiet spell of all the passes ends it.
    const QByteArray given = replyBytes;
    auto blockWhole = [&] { return edidWhole(given + intake.bytes); };
    const qint64 end = wait + kSettleMs + (rawBlock ? kEdidPasses * kSettleMs : 0);
    QElapsedTimer settling;
    settling.start();
    for (;;) {
        pull(device);
        const qint64 quietMs =
            qMax<qint64>(rawBlock && !blockWhole() ? kEdidPasses * kSettleMs : kSettleMs,
                         2 * intake.activity.longestGap);
        const qint64 quiet = qMin(intake.activity.sinceByte.elapsed(), settling.elapsed());
        const qint64 streamMs = qMax<qint64>(kStreamGapMs, 2 * intake.reportPace);
        const qint64 quietLeft =
            qMax(quietMs - quiet, streamMs - qMin(intake.sinceAny.elapsed(), settling.elapsed()));
        const qint64 endLeft = end - clock.elapsed();
        if (quietLeft <= 0 || endLeft <= 0)
            break;
        VortanHelper::sleepMs(int(qMin<qint64>(qMin(quietLeft, endLeft), kSettleSliceMs)));
    }
    pull(device);

    if (rawAddress) {
        replyBytes = intake.bytes;
        reply = replyText(replyBytes);
    } else if (rawBlock) {
        replyBytes = given + intake.bytes;
        // Cut off by the deadline while still arriving: the rest of the
        // block is not the next reply. (A device that has fallen quiet sends
        // no rest: the tail ends at its next byte.)
        if (!blockWhole()) {
            m_blockTail.active = true;
            m_blockTail.seen = intake.bytes;
            m_blockTail.dropped = 0;
            m_blockTail.quiet = intake.activity.sinceByte;
        }
    } else {
        // Whole lines only: a line still arriving when the reply ends is
        // handed on whole, unasked, once its end comes. Cut in two it would be
        // read as two wrong lines.
        QByteArray raw;
        for (const QByteArray &line : qAsConst(intake.lines))
            raw += line;
        reply = replyText(raw);
        if (!textForm)
            qCDebug(lcLink) << "RecvData1:" << raw;
    }

    finish();

    // Raw replies (addresses, EDID blocks) are bytes, not report lines.
    if (!intake.raw) {
        const QStringList parts = reply.split(QStringLiteral("\r\n"));
        for (const QString &part : parts) {
            const QString line = part.trimmed();
            if (!line.isEmpty())
                emit clientReceived(line);
        }
    }

    bool counts = rawBlock ? !replyBytes.trimmed().isEmpty() : !reply.trimmed().isEmpty();
    if (replyFails(reply))
        counts = false;
    return counts;
}

void CCHelper::pull(QIODevice *device)
{
    if (!device || !device->isOpen())
        return;
    char chunk[16 * 1024];
    for (;;) {
        const qint64 n = device->read(chunk, sizeof chunk);
        if (n <= 0)
            return;
        take(chunk, int(n));
    }
}

void CCHelper::noteActivity()
{
    Intake::Activity &a = m_intake->activity;
    if (a.heard)
        a.longestGap = qMax(a.longestGap, a.sinceByte.elapsed());
    a.heard = true;
    a.sinceByte.restart();
}

void CCHelper::take(const char *data, int size)
{
    // A raw reply has no lines to tell apart: every piece is the device
    // answering. Text replies are judged line by line (cutLines).
    if (m_intake) {
        m_intake->sinceAny.restart();
        if (m_intake->raw)
            noteActivity();
    }
    const int tail = takeBlockTail(data, size);
    if (tail > 0 && m_intake && !m_intake->raw)
        noteActivity();
    data += tail;
    size -= tail;
    if (size <= 0)
        return;
    if (!m_intake || !m_intake->raw) {
        cutLines(data, size, false);
        return;
    }
    // A line begun before the command ends first; the rest is the reply.
    const int used = m_lineEarly ? cutLines(data, size, true) : 0;
    const char *rest = data + used;
    const int n = size - used;
    if (n <= 0)
        return;
    if (std::memchr(rest, '\n', size_t(n)))
        m_intake->lineEnded = true;
    const int room = qMax(0, kMaxLineBytes - m_intake->bytes.size());
    if (n > room && !m_intake->tooMuch) {
        m_intake->tooMuch = true;
        qCWarning(lcLink) << QStringLiteral("接收的回复过长(超过 %1 字节)，多余部分已丢弃")
                                 .arg(kMaxLineBytes);
    }
    m_intake->bytes.append(rest, qMin(n, room));
}

int CCHelper::cutLines(const char *data, int size, bool firstOnly)
{
    const bool lineWise = m_intake && !m_intake->raw;
    int from = 0;
    while (from < size) {
        const void *found = std::memchr(data + from, '\n', size_t(size - from));
        const int end = found ? int(static_cast<const char *>(found) - data) + 1 : size;
        const int n = end - from;
        // Every piece of a line counts while the line arrives; lineDone
        // takes a report line back out.
        if (lineWise) {
            if (m_line.isEmpty() && !m_lineTooLong) {
                m_intake->beforeLine = m_intake->activity;
                m_intake->lineGap = 0;
            } else {
                m_intake->lineGap = qMax(m_intake->lineGap, m_intake->linePiece.elapsed());
            }
            m_intake->linePiece.restart();
            noteActivity();
        }
        if (!m_lineTooLong) {
            if (m_line.size() + n > kMaxLineBytes) {
                m_lineTooLong = true;
                m_line.clear();
                qCWarning(lcLink) << QStringLiteral("接收的一行过长(超过 %1 字节)，已丢弃到行尾")
                                         .arg(kMaxLineBytes);
            } else {
                m_line.append(data + from, n);
            }
        }
        from = end;
        if (found) {
            lineDone();
            if (firstOnly)
                break;
        }
    }
    return from;
}

void CCHelper::lineDone()
{
    if (!m_lineTooLong) {
        if (m_intake && !m_intake->raw && m_reportFilter && m_reportFilter(m_line)) {
            m_intake->activity = m_intake->beforeLine;
            m_intake->reportPace = qMax(m_intake->reportPace, m_intake->lineGap);
        }
        if (m_intake && !m_intake->raw && !m_lineEarly) {
            m_intake->lines.append(m_line);
            m_intake->lineEnded = true;
        } else {
            m_unsolicited.append(m_line);
        }
    }
    dropPartialLine();
}

int CCHelper::takeBlockTail(const char *data, int size)
{
    if (!m_blockTail.active)
        return 0;
    if (m_blockTail.quiet.elapsed() >= kSettleMs) {
        endBlockTail(); // the device fell quiet: what comes now is new
        return 0;
    }
    int used = 0;
    // The announced length grows once the base block is whole.
    for (int want; used < size &&
                   (want = announcedEdidSize(m_blockTail.seen) - m_blockTail.seen.size()) > 0;) {
        const int n = qMin(want, size - used);
        m_blockTail.seen.append(data + used, n);
        used += n;
    }
    m_blockTail.dropped += used;
    m_blockTail.quiet.restart();
    if (announcedEdidSize(m_blockTail.seen) <= m_blockTail.seen.size())
        endBlockTail();
    return used;
}

void CCHelper::endBlockTail()
{
    if (m_blockTail.active && m_blockTail.dropped > 0)
        qCWarning(lcLink)
            << QStringLiteral("EDID读取结束后收到的 %1 字节已丢弃").arg(m_blockTail.dropped);
    m_blockTail = BlockTail();
}

void CCHelper::dropPartialLine()
{
    m_line.clear();
    m_lineTooLong = false;
    m_lineEarly = false;
}

void CCHelper::emitUnsolicited()
{
    // One at a time from the queue: a listener that processes events may
    // hand on later lines itself, and the order still holds.
    while (!m_unsolicited.isEmpty())
        emit clientReceived(replyText(m_unsolicited.takeFirst()));
}

void CCHelper::new_data_received()
{
    QIODevice *device = qobject_cast<QIODevice *>(sender());
    if (!device)
        device = m_device;
    if (!device || device != m_device)
        return;
    // Read at once, whoever holds the lock: bytes left in the device would
    // pile up without bound.
    pull(device);
    if (m_intake)
        return; // a waiting sender gathers these bytes itself
    if (!m_sendLock.tryLock())
        return; // the sender hands the lines on when it is done
    m_sendLock.unlock();
    emitUnsolicited();
}
