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

    // Nothing of an earlier connection belongs to the new one: it owes
    // nothing.
    dropPartialLine();
    m_unsolicited.clear();
    m_refusals.clear();
    m_pending.clear();
    m_owed.clear();
    m_raw = RawRun();
    m_cut = CutReply();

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

int CCHelper::addressFrame(const QByteArray &bytes)
{
    // One letter, four address bytes (any values, line ends included), then
    // "\r\n": seven bytes. A line that is shorter, or whose sixth and seventh
    // bytes are no line end, is text.
    if (bytes.isEmpty())
        return -1;
    const uchar first = static_cast<uchar>(bytes.at(0));
    const bool letter = (first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z');
    if (!letter)
        return 0;
    if (bytes.size() >= 7) {
        if (bytes.at(5) != '\r' || bytes.at(6) != '\n')
            return 0;
        // Five characters of text and a line end ("Done.") are a text line:
        // an address of the matrix's networks holds a byte outside printable
        // text (10, 127, 172, 192 ...).
        for (int i = 1; i < 5; ++i) {
            const uchar c = static_cast<uchar>(bytes.at(i));
            if (c < 0x20 || c >= 0x7f)
                return 7;
        }
        return 0;
    }
    // A short text line ("OK\r\n") has ended before an address could.
    const int end = bytes.indexOf("\r\n");
    if (end >= 0 && end < 5)
        return 0;
    return -1;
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
    // A raw answer still arriving belongs to this read and is dropped as it
    // comes (it is owed for another reply wait).
    auto finish = [&] {
        if (m_raw.active && m_raw.intake == &intake) {
            m_raw.intake = nullptr;
            m_raw.since.start();
            m_raw.forMs = wait;
        }
        m_intake = nullptr;
        m_lineEarly = false;
        lock.release();
        emitUnsolicited();
    };

    // The rest of a reply the last command gave up on comes first.
    letCutReplyEnd(wait);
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
        // Its answer is still to come; until then it is no other command's.
        owe(bytes, intake.form, intake.raw, intake.block, 2 * qint64(wait));
        finish();
        return true;
    }

    // One deadline for the whole wait, from the write on: the first line of
    // its answer must come within the reply wait; bytes that trickle in
    // without a line end do not extend it, nor do lines that are not its
    // answer.
    // An EDID block (read mode 1) need not hold a line end: its first byte
    // starts the gathering below, which ends on the block's length.
    auto arrived = [&] {
        return intake.block && !intake.failed ? !intake.bytes.isEmpty() : intake.lineEnded;
    };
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
            // The matrix answers in order: the answer it still owes this
            // command is not the next command's (see owe()).
            if (intake.sawLate)
                qCDebug(lcLink) << "超时的命令不再等待回复:" << bytes;
            else if (!(m_raw.active && m_raw.intake == &intake))
                owe(bytes, intake.form, intake.raw, intake.block, wait);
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
    const QByteArray given = replyBytes;
    const bool block = intake.block && !intake.failed;
    auto blockWhole = [&] { return edidWhole(given + intake.bytes); };
    const bool reportAnswer = intake.form.kind == AnswerForm::Kind::Report;
    const qint64 end = wait + kSettleMs + (block ? kEdidPasses * kSettleMs : 0);
    QElapsedTimer settling;
    settling.start();
    bool cut = false;
    for (;;) {
        pull(device);
        const qint64 quietMs =
            qMax<qint64>(block && !blockWhole() ? kEdidPasses * kSettleMs : kSettleMs,
                         2 * intake.activity.longestGap);
        const qint64 quiet = qMin(intake.activity.sinceByte.elapsed(), settling.elapsed());
        qint64 quietLeft = quietMs - quiet;
        if (reportAnswer) {
            const qint64 streamMs = qMax<qint64>(kStreamGapMs, 2 * intake.reportPace);
            quietLeft =
                qMax(quietLeft, streamMs - qMin(intake.sinceAny.elapsed(), settling.elapsed()));
        }
        if (block && blockWhole() && !m_raw.active)
            quietLeft = qMin<qint64>(quietLeft, 0);
        const qint64 endLeft = end - clock.elapsed();
        if (quietLeft <= 0)
            break;
        if (endLeft <= 0) {
            cut = true;
            break;
        }
        VortanHelper::sleepMs(int(qMin<qint64>(qMin(quietLeft, endLeft), kSettleSliceMs)));
    }
    pull(device);
    if (cut && !intake.raw) {
        // The device was still answering at the deadline: the next command
        // is written once it has finished (letCutReplyEnd).
        m_cut.active = true;
        m_cut.gapMs = qMax(intake.activity.longestGap, intake.lineGap);
        m_cut.form = intake.form;
        m_cut.last = intake.activity.sinceByte;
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

// What the link still owes. Every command written owes one answer of its
// form (AnswerForm), and the matrix answers in the order it was asked. A
// command that was sent without waiting, or whose wait ended without its
// answer, stays on the list of owed answers; a line that arrives is first
// offered to that list, oldest first, and the first command whose form
// takes it has its answer: the line is logged and handed on unasked, and it
// can no longer answer the command that waits now. An answer is owed for
// twice the command's reply wait from its write (a command whose wait ran
// out: one more reply wait after it), then the link stops expecting it. A
// command whose wait ran out after an earlier command's late answer came
// inside it owes nothing: if the matrix lost the earlier command, that line
// was this one's answer, and owing again would make every following command
// fail in turn. A new connection owes nothing. Raw answers are owed the same way: a late
// address or EDID block is dropped with one log line, and the rest of a block
// that was still arriving when its read ended is dropped as it comes.
void CCHelper::owe(const QByteArray &command, const AnswerForm &form, bool raw, bool block,
                   qint64 forMs)
{
    constexpr int kMaxOwed = 32;
    dropExpiredOwed();
    if (m_owed.size() >= kMaxOwed)
        m_owed.removeFirst();
    Owed owed;
    owed.command = command;
    owed.form = form;
    owed.raw = raw;
    owed.block = block;
    owed.since.start();
    owed.forMs = forMs;
    m_owed.append(owed);
}

void CCHelper::dropExpiredOwed()
{
    for (int i = 0; i < m_owed.size();) {
        if (m_owed.at(i).since.elapsed() > m_owed.at(i).forMs) {
            qCDebug(lcLink) << "不再等待回复:" << m_owed.at(i).command;
            m_owed.removeAt(i);
        } else {
            ++i;
        }
    }
}

bool CCHelper::acceptsLine(const AnswerForm &form, bool raw, const QByteArray &line) const
{
    if (replyFails(replyText(line)))
        return true;
    if (raw)
        return false; // a raw read: only its frame, or a failure line
    switch (form.kind) {
    case AnswerForm::Kind::Reply:
        return !m_reportFilter || !m_reportFilter(line);
    case AnswerForm::Kind::Report:
        return !m_reportFilter || m_reportFilter(line);
    case AnswerForm::Kind::Line:
        return form.line && form.line(line);
    }
    return false;
}

bool CCHelper::settleOwed(const QByteArray &line)
{
    dropExpiredOwed();
    if (m_owed.isEmpty())
        return false;
    for (int i = 0; i < m_owed.size(); ++i) {
        if (!acceptsLine(m_owed.at(i).form, m_owed.at(i).raw, line))
            continue;
        qCInfo(lcLink) << "迟到的回复属于命令" << m_owed.at(i).command << ":" << line;
        if (!m_owed.at(i).raw && replyFails(replyText(line)))
            m_refusals.append({int(m_unsolicited.size()), m_owed.at(i).command, line});
        m_owed.removeAt(i);
        return true;
    }
    return false;
}

void CCHelper::letCutReplyEnd(int limitMs)
{
    // Quiet means: no line of the cut command's answer, and no line
    // arriving, for the settle time or twice the longest pause the device
    // made inside the reply. Another console's reports do not hold it.
    if (!m_cut.active)
        return;
    const qint64 quietMs = qMax<qint64>(kSettleMs, 2 * m_cut.gapMs);
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pull(m_device);
        const qint64 left = quietMs - m_cut.last.elapsed();
        if (left <= 0 || clock.elapsed() >= limitMs)
            break;
        VortanHelper::sleepMs(int(qMin<qint64>(left, kSettleSliceMs)));
    }
    pull(m_device);
    m_cut = CutReply();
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
    if (m_intake)
        m_intake->sinceAny.restart();
    m_pending.append(data, size);
    digest();
}

void CCHelper::digest()
{
    int pos = 0;
    while (pos < m_pending.size()) {
        const char *data = m_pending.constData() + pos;
        const int size = m_pending.size() - pos;
        if (m_raw.active) {
            const int used = continueRaw(data, size);
            if (used >= 0) {
                pos += used;
                continue;
            }
        }
        if (m_line.isEmpty() && !m_lineTooLong) {
            const int raw = startRaw(data, size);
            if (raw < 0)
                break; // not yet known: wait for more bytes
            if (raw > 0)
                continue;
        }
        pos += cutLines(data, size, true);
    }
    m_pending.remove(0, pos);
}

namespace {
const char kEdidHeader[8] = {'\x00', '\xff', '\xff', '\xff', '\xff', '\xff', '\xff', '\x00'};
// How bytes at the start of a line begin: 1 an EDID base block, 0 not, -1
// not yet known.
int edidHeaderAt(const char *data, int size)
{
    const int n = qMin(size, 8);
    if (std::memcmp(data, kEdidHeader, size_t(n)) != 0)
        return 0;
    return n == 8 ? 1 : -1;
}
// Text lines begin with a printable character (or a line end); a raw block's
// extension begins with a tag byte outside that range.
bool beginsAsText(char c)
{
    const uchar u = static_cast<uchar>(c);
    return (u >= 0x20 && u < 0x7f) || u == '\r' || u == '\n' || u == '\t';
}
} // namespace

int CCHelper::startRaw(const char *data, int size)
{
    Intake *const intake = m_intake && m_intake->raw && !m_lineEarly ? m_intake : nullptr;
    // An EDID base block: the waiting EDID read's, or one nobody waits for
    // (a read that gave up on it owes it): dropped whole.
    const int header = edidHeaderAt(data, size);
    if (header < 0)
        return -1;
    dropExpiredOwed();
    if (header > 0) {
        for (int i = 0; i < m_owed.size(); ++i) {
            if (m_owed.at(i).raw && m_owed.at(i).block) {
                beginOwedRaw(i, true, 0);
                return 1;
            }
        }
        if (intake && intake->block && intake->bytes.isEmpty()) {
            beginRaw(true, 0, intake, QByteArray());
            return 1;
        }
        beginRaw(true, 0, nullptr, QByteArray());
        return 1;
    }
    // The late answer of an address read that gave up.
    for (int i = 0; i < m_owed.size(); ++i) {
        if (!m_owed.at(i).raw || m_owed.at(i).block)
            continue;
        const int n = addressFrame(QByteArray::fromRawData(data, qMin(size, 64)));
        if (n < 0)
            return -1;
        if (n > 0) {
            beginOwedRaw(i, false, n);
            return 1;
        }
        break; // a text line: no address read's answer
    }
    if (!intake || intake->lineEnded)
        return 0;
    if (!intake->block) {
        const int n = addressFrame(QByteArray::fromRawData(data, size));
        if (n < 0)
            return -1;
        if (n > 0) {
            beginRaw(false, n, intake, QByteArray());
            return 1;
        }
        return 0;
    }
    // An EDID read whose block lacks the usual header: raw bytes that do not
    // begin as text.
    if (intake->block && !beginsAsText(data[0])) {
        beginRaw(true, 0, intake, QByteArray());
        return 1;
    }
    return 0;
}

void CCHelper::beginOwedRaw(int owedIndex, bool edid, qint64 length)
{
    const QByteArray command = m_owed.at(owedIndex).command;
    m_owed.removeAt(owedIndex);
    if (m_intake)
        m_intake->sawLate = true;
    beginRaw(edid, length, nullptr, command);
}

void CCHelper::beginRaw(bool edid, qint64 length, Intake *intake, const QByteArray &command)
{
    m_raw = RawRun();
    m_raw.active = true;
    m_raw.edid = edid;
    m_raw.left = length;
    m_raw.intake = intake;
    m_raw.command = command;
    m_raw.last.start();
    m_raw.since.start();
    m_raw.forMs = intake ? 0 : qint64(replyWaitMs(command, VortanHelper::Device_Type, true));
}

int CCHelper::continueRaw(const char *data, int size)
{
    const bool owned = m_raw.intake && m_raw.intake == m_intake;
    if (!owned) {
        // Nobody reads it any more. After a pause, bytes that begin as text
        // or a new block are not its rest; nor is anything once it is no
        // longer expected.
        const bool paused = m_raw.last.elapsed() >= kSettleMs;
        const bool expired = m_raw.since.elapsed() > m_raw.forMs;
        if (expired || (paused && (beginsAsText(data[0]) || edidHeaderAt(data, size) != 0))) {
            endRaw();
            return -1;
        }
    }
    int used = 0;
    if (m_raw.edid) {
        // The announced length grows once the base block is whole.
        for (int want;
             used < size && (want = announcedEdidSize(m_raw.seen) - m_raw.seen.size()) > 0;) {
            const int n = qMin(want, size - used);
            m_raw.seen.append(data + used, n);
            appendRaw(data + used, n);
            used += n;
        }
    } else {
        used = int(qMin<qint64>(m_raw.left, size));
        m_raw.left -= used;
        appendRaw(data, used);
    }
    m_raw.last.restart();
    const bool done =
        m_raw.edid ? announcedEdidSize(m_raw.seen) <= m_raw.seen.size() : m_raw.left <= 0;
    if (done) {
        if (owned && !m_raw.edid)
            m_intake->lineEnded = true;
        endRaw();
    }
    return used;
}

void CCHelper::appendRaw(const char *data, int n)
{
    if (n <= 0)
        return;
    if (!m_raw.intake || m_raw.intake != m_intake) {
        m_raw.dropped += n;
        return;
    }
    Intake *intake = m_intake;
    noteActivity();
    const int room = qMax(0, kMaxLineBytes - intake->bytes.size());
    if (n > room && !intake->tooMuch) {
        intake->tooMuch = true;
        qCWarning(lcLink)
            << QStringLiteral("接收的回复过长(超过 %1 字节)，多余部分已丢弃").arg(kMaxLineBytes);
    }
    intake->bytes.append(data, qMin(n, room));
}

void CCHelper::endRaw()
{
    if (m_raw.active && m_raw.dropped > 0) {
        if (m_raw.command.isEmpty())
            qCWarning(lcLink)
                << QStringLiteral("未请求的原始数据 %1 字节已丢弃").arg(m_raw.dropped);
        else
            qCWarning(lcLink) << QStringLiteral("命令 %1 的迟到回复 %2 字节已丢弃")
                                     .arg(QString::fromLatin1(m_raw.command))
                                     .arg(m_raw.dropped);
    }
    m_raw = RawRun();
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
        // takes a line that is not the answer back out.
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
        } else if (m_cut.active) {
            m_cut.last.restart(); // a line is arriving
        }
    }
    return from;
}

void CCHelper::lineDone()
{
    if (!m_lineTooLong) {
        // An earlier command's late answer first: the matrix answers in order.
        if (m_cut.active && acceptsLine(m_cut.form, false, m_line))
            m_cut.last.restart(); // the rest of a cut reply
        const bool late = settleOwed(m_line);
        if (late && m_intake)
            m_intake->sawLate = true;
        Intake *const intake = m_intake && !m_lineEarly ? m_intake : nullptr;
        bool answer = false;
        if (!late && intake) {
            // A raw read takes a failure line only before its own bytes began.
            // An address read takes the device's own line in another form
            // (not a report) as its answer too: the caller judges its shape.
            const bool rawBegun = !intake->bytes.isEmpty() || intake->lineEnded;
            if (!intake->raw)
                answer = acceptsLine(intake->form, false, m_line);
            else if (!rawBegun)
                answer = acceptsLine(intake->form, true, m_line) ||
                         (!intake->block && acceptsLine(LinkAnswerForm(), false, m_line));
        }
        if (m_intake && !m_intake->raw) {
            if (m_reportFilter && m_reportFilter(m_line))
                m_intake->reportPace = qMax(m_intake->reportPace, m_intake->lineGap);
            if (!answer)
                m_intake->activity = m_intake->beforeLine;
        }
        if (answer && intake->raw) {
            // A raw read refused, or answered in another form: the line is
            // its reply.
            intake->bytes = m_line;
            intake->failed = replyFails(replyText(m_line));
            intake->lineEnded = true;
        } else if (answer) {
            intake->lines.append(m_line);
            intake->lineEnded = true;
        } else {
            m_unsolicited.append(m_line);
        }
    }
    dropPartialLine();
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
    while (!m_unsolicited.isEmpty()) {
        emit clientReceived(replyText(m_unsolicited.takeFirst()));
        for (Refusal &r : m_refusals)
            --r.after;
        while (!m_refusals.isEmpty() && m_refusals.first().after < 0) {
            const Refusal r = m_refusals.takeFirst();
            emit commandRefused(replyText(r.command), replyText(r.line).trimmed());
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
    if (m_intake)
        return; // a waiting sender gathers these bytes itself
    if (!m_sendLock.tryLock())
        return; // the sender hands the lines on when it is done
    m_sendLock.unlock();
    emitUnsolicited();
}
