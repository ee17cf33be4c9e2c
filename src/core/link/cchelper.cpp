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

    // Settles what commands sent without waiting still owe, on the matrix's
    // word, once their settle time has passed.
    m_serviceTimer = new QTimer(this);
    m_serviceTimer->setSingleShot(true);
    connect(m_serviceTimer, &QTimer::timeout, this, &CCHelper::serviceLink);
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
    m_serviceTimer->stop();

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
    // A wait for the matrix's answer that runs out is no fault of the link:
    // the wait tells what it means.
    if (error == QAbstractSocket::SocketTimeoutError && m_quietTimeouts > 0)
        return;
    const QString text = m_device ? m_device->errorString() : m_socket->errorString();
    emit message(tr("通讯错误: ") + text);
}

void CCHelper::displayError(QSerialPort::SerialPortError error)
{
    // A listener that processes events, or the close below, may raise the
    // next error while this one is being told: it is the same loss.
    if (error == QSerialPort::NoError || m_inSerialError)
        return;
    if (error == QSerialPort::TimeoutError && m_quietTimeouts > 0)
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

void CCHelper::setStatusRead(const QString &command, const AnswerForm &form)
{
    m_router.setStatusRead(command.trimmed().isEmpty() ? QByteArray() : command.toLocal8Bit(),
                           form);
}

int CCHelper::statusReadWaitMs() const
{
    int wait = replyWaitMs(m_router.statusCommand(), VortanHelper::Device_Type, true);
    if (s_replyWaitLimitMs > 0)
        wait = qMin(wait, s_replyWaitLimitMs);
    return wait;
}

bool CCHelper::writeStatusRead()
{
    QIODevice *device = m_device;
    if (!device || !device->isOpen())
        return false;
    const QByteArray command = m_router.statusCommand();
    qCInfo(lcLink) << "读取设备状态, 尚欠回复的命令:" << m_router.owedCommands();
    device->write(command);
    if (!device->waitForBytesWritten(kWriteWaitMs)) {
        const QString error = device->errorString();
        emit message(tr("发送数据失败: %1").arg(error));
        return false;
    }
    qCDebug(lcLink) << "SendData:" << command;
    m_router.oweStatusRead(statusReadWaitMs());
    return true;
}

void CCHelper::scheduleService()
{
    const qint64 wake = m_router.wakeIn();
    if (wake < 0) {
        m_serviceTimer->stop();
        return;
    }
    // A moment past the change, so that it has come due.
    m_serviceTimer->start(int(qMin<qint64>(wake, 60 * 60 * 1000)) + 1);
}

void CCHelper::serviceLink()
{
    if (!linkIsUp())
        return;
    // A sender busy with its command settles the rest when it is done.
    if (!m_sendLock.tryLock())
        return;
    pull(m_device);
    m_router.tick();
    if (m_router.wantsStatusRead() && !m_router.intake())
        writeStatusRead();
    m_sendLock.unlock();
    emitUnsolicited();
    scheduleService();
}

void CCHelper::settleBeforeWrite(int wait, const AnswerForm &next)
{
    QIODevice *device = m_device;
    const qint64 startedAt = m_router.now();
    // Bounded however the matrix behaves: one status read's wait, with its
    // settle, and the grace before it.
    const qint64 limit = 2 * qint64(wait) + 4 * kSettleMs;
    for (;;) {
        pull(device);
        m_router.tick();
        const ReplyRouter::BeforeWrite before = m_router.beforeWaitedWrite(next);
        if (before.step == ReplyRouter::Before::Write)
            return;
        if (!device || !device->isOpen() || m_router.now() - startedAt > limit)
            return;
        if (before.step == ReplyRouter::Before::SendStatusRead) {
            letCutReplyEnd(wait);
            if (!writeStatusRead())
                return; // the command after it fails the same way
            continue;
        }
        const QuietTimeouts quiet(m_quietTimeouts);
        device->waitForReadyRead(int(qBound<qint64>(1, before.waitMs, kSettleSliceMs)));
    }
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
    intake.numbers = ReplyRouter::numbersOf(bytes);

    QList<int> changes;
    int wait = replyWaitMs(bytes, VortanHelper::Device_Type, textForm, &changes);
    if (s_replyWaitLimitMs > 0)
        wait = qMin(wait, s_replyWaitLimitMs);

    // Ends the gathering, frees the lock and hands on what nobody asked for.
    auto finish = [&] {
        m_router.endIntake(wait);
        lock.release();
        emitUnsolicited();
        scheduleService();
    };

    // The rest of a reply the last command gave up on comes first; then,
    // for a command that waits, whatever earlier commands still owe.
    letCutReplyEnd(wait);
    if (waitReply) {
        settleBeforeWrite(wait, answer);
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
        if (!m_router.statusCommand().isEmpty() && bytes == m_router.statusCommand())
            m_router.oweStatusRead(wait);
        else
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
        // is not the next command's. With a status read the matrix shows
        // where it stands; without one, a command that timed out after an
        // earlier command's late answer came inside its wait owes nothing
        // (the matrix may have lost the earlier one).
        const bool settles = !m_router.statusCommand().isEmpty();
        if (settles || !intake.sawLate) {
            if (!m_router.rawRunning())
                m_router.owe(bytes, intake.form, intake.raw, intake.block, 2 * qint64(wait), true,
                             intake.writtenAt);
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
    // Judged on its answer; a command typed by hand shows the operator
    // everything the matrix said within its reply, while only the first
    // line is its answer.
    const QString judged = reply;
    if (intake.form.kind == AnswerForm::Kind::Any && !intake.raw && !intake.after.isEmpty()) {
        QByteArray all;
        for (const QByteArray &line : qAsConst(intake.lines))
            all += line;
        for (const QByteArray &line : qAsConst(intake.after))
            all += line;
        reply = replyText(all);
    }

    // The reply's lines go on in their place among the others.
    finish();

    if (intake.failed)
        return false;
    bool counts = rawBlock ? !replyBytes.trimmed().isEmpty() : !judged.trimmed().isEmpty();
    if (replyFails(judged))
        counts = false;
    return counts;
}

CCHelper::Gathered CCHelper::exchange(const QByteArray &bytes, Intake &intake, int wait,
                                      bool textForm, const QByteArray &given, QString *writeError)
{
    const QuietTimeouts quietTimeouts(m_quietTimeouts);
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
    // answer. An EDID block (read mode 1) need not hold a line end: its first byte
    // starts the gathering below, which ends on the block's length.
    auto arrived = [&] {
        return intake.block && !intake.failed ? !intake.bytes.isEmpty() : intake.lineEnded;
    };
    const qint64 writtenAt = m_router.now();
    auto since = [&](qint64 at) { return m_router.now() - at; };
    auto deadlineBase = [&] { return writtenAt; };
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
    const bool reportAnswer = intake.form.kind == AnswerForm::Kind::Report;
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
        switch (unasked.kind) {
        case ReplyRouter::Unasked::Kind::Line:
            if (unasked.answer) {
                // A waiting command's reply line, trimmed like every part of it.
                const QString line = replyText(unasked.line).trimmed();
                if (!line.isEmpty())
                    emit clientReceived(line);
            } else {
                emit clientReceived(replyText(unasked.line));
            }
            break;
        case ReplyRouter::Unasked::Kind::Refused:
            emit commandRefused(replyText(unasked.refused), replyText(unasked.line).trimmed());
            break;
        case ReplyRouter::Unasked::Kind::Unanswered: {
            QStringList commands;
            for (const QByteArray &command : unasked.unanswered)
                commands << replyText(command);
            emit commandsUnanswered(commands);
            break;
        }
        case ReplyRouter::Unasked::Kind::StatusEnded:
            emit statusReadEnded();
            break;
        }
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
    m_router.tick();
    m_sendLock.unlock();
    emitUnsolicited();
    scheduleService();
}
