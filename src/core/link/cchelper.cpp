#include "cchelper.h"

#include "helpers.h"
#include "messageboxhook.h"
#include "modalwait.h"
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
// The settle is watched in slices of this length, so that a block that
// becomes whole ends its read at once.
constexpr int kSettleSliceMs = 50;
// A reply is never cut while bytes keep coming closer together than this (or
// than twice the longest pause inside one of its report lines).
constexpr int kStreamGapMs = 50;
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

    // Nothing of an earlier connection belongs to the new one: it owes
    // nothing.
    m_router.reset();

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

bool CCHelper::sendData(const QString &command, QString &reply, QByteArray &replyBytes,
                        bool waitReply, bool latin1, const AnswerForm &answer)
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
    return transfer(bytes, reply, replyBytes, waitReply, true, answer);
}

bool CCHelper::sendData(const QString &command, QString &reply, bool waitReply,
                        const AnswerForm &answer)
{
    QByteArray bytes;
    return sendData(command, reply, bytes, waitReply, false, answer);
}

bool CCHelper::sendData(const QString &command, bool waitReply, bool latin1,
                        const AnswerForm &answer)
{
    QString reply;
    QByteArray bytes;
    return sendData(command, reply, bytes, waitReply, latin1, answer);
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
    return transfer(data, reply, replyBytes, waitReply, false, AnswerForm());
}

bool CCHelper::sendEdidData(const QByteArray &data, bool waitReply, bool latin1)
{
    QString reply;
    QByteArray bytes;
    return sendEdidData(data, reply, bytes, waitReply, latin1);
}

void CCHelper::setStepProbe(const QString &command, const AnswerForm &form)
{
    m_probeCommand = command;
    m_probeForm = form;
    // With a probe the matrix shows what it still owes; without one owed
    // answers are given up after a time.
    m_router.setOwedExpire(command.trimmed().isEmpty());
}

bool CCHelper::transfer(const QByteArray &bytes, QString &reply, QByteArray &replyBytes,
                        bool waitReply, bool textForm, const AnswerForm &answer)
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
    intake.block = rawBlock && !rawAddress;
    intake.form = answer;

    QList<int> changes;
    int wait = replyWaitMs(bytes, VortanHelper::Device_Type, textForm, &changes);
    if (s_replyWaitLimitMs > 0)
        wait = qMin(wait, s_replyWaitLimitMs);

    // Ends the gathering, frees the lock and hands on what nobody asked for.
    auto finish = [&] {
        m_router.endIntake(wait);
        lock.release();
        emitUnsolicited();
    };

    // The rest of a reply the last command gave up on comes first; then,
    // for a command that waits, whatever earlier commands still owe.
    letCutReplyEnd(wait);
    if (waitReply && m_router.mayOwe()) {
        probeStep(wait, answer);
        letCutReplyEnd(wait);
    }
    for (int value : qAsConst(changes))
        qCDebug(lcLink) << "等待数据延时: " << value;

    if (!waitReply) {
        device->write(bytes);
        if (!device->waitForBytesWritten(kWriteWaitMs)) {
            const QString error = device->errorString();
            finish();
            emit message(tr("发送数据失败: %1").arg(error));
            return false;
        }
        qCDebug(lcLink) << (textForm ? "SendData:" : "sendEdidData:") << bytes;
        // Its answer is still to come; until then it is no other command's.
        m_router.owe(bytes, intake.form, intake.raw, intake.block, 2 * qint64(wait), false);
        finish();
        return true;
    }

    const QByteArray given = replyBytes;
    QString writeError;
    const Gathered gathered = exchange(bytes, intake, wait, textForm, given, &writeError);
    if (gathered == Gathered::NotWritten) {
        finish();
        emit message(tr("发送数据失败: %1").arg(writeError));
        return false;
    }
    if (gathered == Gathered::NoAnswer) {
        // The matrix answers in order: the answer it still owes this command
        // is not the next command's. With a probe the next waiting command
        // has the matrix show where it stands; without one, a command that
        // timed out after an earlier command's late answer came inside its
        // wait owes nothing (the matrix may have lost the earlier one).
        if (!m_probeCommand.isEmpty() || !intake.sawLate) {
            if (!m_router.rawRunning())
                m_router.owe(bytes, intake.form, intake.raw, intake.block, wait, true);
        } else {
            qCDebug(lcLink) << "超时的命令不再等待回复:" << bytes;
        }
        finish();
        return false;
    }

    if (rawAddress || intake.failed) {
        replyBytes = intake.bytes;
        reply = replyText(replyBytes);
    } else if (rawBlock) {
        replyBytes = given + intake.bytes;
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

    if (intake.failed)
        return false;
    bool counts = rawBlock ? !replyBytes.trimmed().isEmpty() : !reply.trimmed().isEmpty();
    if (replyFails(reply))
        counts = false;
    return counts;
}

void CCHelper::probeStep(int wait, const AnswerForm &next)
{
    if (m_probeCommand.trimmed().isEmpty())
        return;
    // A command just sent without waiting is usually answered at once: its
    // answer gets the settle time after its write to come.
    const qint64 graceEnd = m_router.newestOwedAt() + kSettleMs;
    for (qint64 left; m_router.mayOwe() && (left = graceEnd - m_router.now()) > 0 && m_device &&
                      m_device->isOpen();) {
        m_device->waitForReadyRead(int(left));
        pull(m_device);
    }
    if (!m_router.mayOwe())
        return;
    const QByteArray probe = m_probeCommand.toLocal8Bit();
    // Only status reads owed (the routing re-read sent without waiting):
    // their lines are status reports, which answer neither a command whose
    // answer is a reply nor one whose answer has a form of its own (a card
    // list, a recall report).
    if (m_router.onlyOwes(probe) &&
        (next.kind == AnswerForm::Kind::Reply || next.kind == AnswerForm::Kind::Line))
        return;
    qCInfo(lcLink) << "先读取设备状态, 尚欠回复的命令:" << m_router.owedCommands();
    Intake intake;
    intake.form = m_probeForm;
    intake.handOnLines = true; // the status reaches the parser like any report
    QString writeError;
    const Gathered gathered = exchange(probe, intake, wait, true, QByteArray(), &writeError, true);
    m_router.endIntake(wait);
    if (gathered == Gathered::NotWritten)
        return; // the command after it fails the same way
    // Every answer owed came before the probe's: what is left never will.
    m_router.forgetOwed();
    if (gathered == Gathered::NoAnswer)
        m_router.owe(probe, m_probeForm, false, false, wait, true);
}

CCHelper::Gathered CCHelper::exchange(const QByteArray &bytes, Intake &intake, int wait,
                                      bool textForm, const QByteArray &given, QString *writeError,
                                      bool probe)
{
    QIODevice *device = m_device;
    // Whatever arrived before the command is written is not its reply:
    // whole lines go the unsolicited way, and so does a line already begun.
    pull(device);
    m_router.beginIntake(&intake);
    device->write(bytes);
    if (!device->waitForBytesWritten(kWriteWaitMs)) {
        *writeError = device->errorString();
        return Gathered::NotWritten;
    }
    qCDebug(lcLink) << (textForm ? "SendData:" : "sendEdidData:") << bytes;

    // One deadline for the whole wait, from the write on: the first line of
    // its answer must come within the reply wait; bytes that trickle in
    // without a line end do not extend it, nor do lines that are not its
    // answer. A probe waits as long again after each owed answer that
    // comes: the matrix is still working through what it was asked before.
    // An EDID block (read mode 1) need not hold a line end: its first byte
    // starts the gathering below, which ends on the block's length.
    auto arrived = [&] {
        return intake.block && !intake.failed ? !intake.bytes.isEmpty() : intake.lineEnded;
    };
    const qint64 writtenAt = m_router.now();
    auto since = [&](qint64 at) { return m_router.now() - at; };
    auto deadlineBase = [&] {
        return probe && intake.owedSettled > 0 ? qMax(writtenAt, intake.owedSettledAt) : writtenAt;
    };
    pull(device);
    while (!arrived()) {
        const qint64 base = deadlineBase();
        const qint64 left = wait - since(base);
        const bool more = left > 0 && device->isOpen() && device->waitForReadyRead(int(left));
        pull(device);
        if (!more && !arrived() && deadlineBase() == base) {
            qCWarning(lcLink)
                << QStringLiteral("接收一行数据失败,原因: %1").arg(device->errorString());
            // A line the wait ended in is kept: when its end comes, the whole
            // line goes the unsolicited way. It never starts the next reply.
            qCDebug(lcLink) << "RecvData3:" << intake.bytes + m_router.lineInProgress();
            return Gathered::NoAnswer;
        }
    }

    // The reply ends once the device has been quiet for the settle time
    // after its last byte, or for twice the longest pause it made between
    // two pieces of this reply, whichever is longer; all within the same
    // deadline (plus one settle time for a line that came at the very end of
    // the wait). Pieces that keep coming while the device is still answering
    // belong to this reply, not to the next command.
    // Lines that are not its answer (another console's reports, the late
    // answer of an earlier command) do not count: the quiet time runs from
    // the last piece of an answer line, but never from before the line that
    // ended the wait. Nor does a reply whose answer is reports end while
    // report lines still stream in without a pause longer than the stream
    // gap (or twice the longest pause inside one of them): a status list
    // asked for is all report lines. Another console's reports come whole, a
    // line at a time, apart.
    // An EDID block waits longer for bytes it still lacks: its announced
    // length decides, and a quiet spell of all the passes ends it.
    const bool block = intake.block && !intake.failed;
    auto blockWhole = [&] { return ReplyRouter::edidWhole(given + intake.bytes); };
    const bool reportAnswer = intake.form.kind == AnswerForm::Kind::Report ||
                              (probe && intake.form.kind == AnswerForm::Kind::Line);
    const int settleMs = intake.form.settleMs > 0 ? intake.form.settleMs : kSettleMs;
    const qint64 end = wait + settleMs + (block ? kEdidPasses * kSettleMs : 0);
    const qint64 endBase = deadlineBase();
    const qint64 settleAt = m_router.now();
    bool cut = false;
    for (;;) {
        pull(device);
        const qint64 quietMs =
            qMax<qint64>(block && !blockWhole() ? kEdidPasses * kSettleMs : settleMs,
                         2 * intake.activity.longestGap);
        const qint64 quiet = qMin(since(intake.activity.lastAt), since(settleAt));
        qint64 quietLeft = quietMs - quiet;
        if (reportAnswer) {
            const qint64 streamMs = qMax<qint64>(kStreamGapMs, 2 * intake.reportPace);
            quietLeft = qMax(quietLeft, streamMs - qMin(since(intake.anyAt), since(settleAt)));
        }
        if (block && blockWhole() && !m_router.rawActive())
            quietLeft = qMin<qint64>(quietLeft, 0);
        const qint64 endLeft = end - since(endBase);
        if (quietLeft <= 0)
            break;
        if (endLeft <= 0) {
            cut = true;
            break;
        }
        VortanHelper::sleepMs(int(qMin<qint64>(qMin(quietLeft, endLeft), kSettleSliceMs)));
    }
    pull(device);
    // The device was still answering at the deadline: the next command is
    // written once it has finished (letCutReplyEnd).
    if (cut && !intake.raw)
        m_router.markCut(intake);
    return Gathered::Answered;
}

void CCHelper::letCutReplyEnd(int limitMs)
{
    if (!m_router.cutActive())
        return;
    const qint64 startedAt = m_router.now();
    for (;;) {
        pull(m_device);
        const qint64 left = m_router.cutQuietLeft();
        if (left <= 0 || m_router.now() - startedAt >= limitMs)
            break;
        VortanHelper::sleepMs(int(qMin<qint64>(left, kSettleSliceMs)));
    }
    pull(m_device);
    m_router.clearCut();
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
        m_router.take(chunk, int(n));
    }
}

void CCHelper::emitUnsolicited()
{
    // One at a time from the queue: a listener that processes events may
    // hand on later lines itself, and the order still holds.
    while (m_router.hasUnasked()) {
        const ReplyRouter::Unasked unasked = m_router.takeUnasked();
        emit clientReceived(replyText(unasked.line));
        if (!unasked.refused.isEmpty())
            emit commandRefused(replyText(unasked.refused), replyText(unasked.line).trimmed());
    }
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
    if (m_router.intake())
        return; // a waiting sender gathers these bytes itself
    if (!m_sendLock.tryLock())
        return; // the sender hands the lines on when it is done
    m_sendLock.unlock();
    emitUnsolicited();
}
