/*
 * Puts one MatrixDevice on TCP clients and a serial device, each numbered as a connection whose id
 * is also the device's session number. Incoming bytes go to the device, which splits them into
 * commands. The failure plan then decides whether each command is carried out and how its reply
 * travels. Replies pass through send(), which shares each connection's queue, draining and held
 * flags with drain() and release(). Device reports go to every connection except the one that
 * caused them.
 */
#include "matrixsimserver.h"

#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// The match ignores surrounding spaces and case; an unknown name returns None with *ok false, so
// only ok tells "none" apart from a typo.
SimFailure simFailureFromName(const QString &name, bool *ok)
{
    static const QList<QPair<QString, SimFailure>> names{
        {QStringLiteral("none"), SimFailure::None},
        {QStringLiteral("delay"), SimFailure::Delay},
        {QStringLiteral("split"), SimFailure::Split},
        {QStringLiteral("drop"), SimFailure::Drop},
        {QStringLiteral("corrupt"), SimFailure::Corrupt},
        {QStringLiteral("close"), SimFailure::Close},
        {QStringLiteral("refuse"), SimFailure::Refuse},
        {QStringLiteral("stall"), SimFailure::Stall}};
    for (const auto &entry : names) {
        if (entry.first == name.trimmed().toLower()) {
            if (ok)
                *ok = true;
            return entry.second;
        }
    }
    if (ok)
        *ok = false;
    return SimFailure::None;
}

// The empty string comes back only for a value outside the enum.
QString simFailureName(SimFailure mode)
{
    switch (mode) {
    case SimFailure::None:
        return QStringLiteral("none");
    case SimFailure::Delay:
        return QStringLiteral("delay");
    case SimFailure::Split:
        return QStringLiteral("split");
    case SimFailure::Drop:
        return QStringLiteral("drop");
    case SimFailure::Corrupt:
        return QStringLiteral("corrupt");
    case SimFailure::Close:
        return QStringLiteral("close");
    case SimFailure::Refuse:
        return QStringLiteral("refuse");
    case SimFailure::Stall:
        return QStringLiteral("stall");
    }
    return QString();
}

MatrixSimServer::MatrixSimServer(QObject *parent) : QObject(parent)
{
    connect(&m_device, &MatrixDevice::report, this, [this](int origin, const QByteArray &lines) {
        // Reports are replies to nobody: a plan for every command (no key)
        // that changes how bytes travel applies to them too.
        SimFailure mode = SimFailure::None;
        if (m_plan.count != 0 && m_plan.key.isEmpty() &&
            (m_plan.mode == SimFailure::Delay || m_plan.mode == SimFailure::Split ||
             m_plan.mode == SimFailure::Corrupt))
            mode = m_plan.mode;
        // The plan's count is not spent on reports, and a plan with a key never shapes them.
        const QList<int> ids = m_connections.keys();
        for (int id : ids)
            if (id != origin)
                send(id, lines, mode);
    });
}

MatrixSimServer::~MatrixSimServer()
{
    closeAll();
}

bool MatrixSimServer::configure(const MatrixOptions &options, QString *error)
{
    return m_device.configure(options, error);
}

quint16 MatrixSimServer::listen(quint16 port, QString *error)
{
    // The server is made once and reused by later calls; it only accepts connections from the
    // local host.
    if (!m_server) {
        m_server = new QTcpServer(this);
        connect(m_server, &QTcpServer::newConnection, this, [this] {
            // Several connections can be pending when the signal is handled, so all of them are
            // taken.
            while (QTcpSocket *socket = m_server->nextPendingConnection())
                attach(socket);
        });
    }
    if (!m_server->listen(QHostAddress::LocalHost, port)) {
        if (error)
            *error = m_server->errorString();
        return 0;
    }
    return m_server->serverPort();
}

// On failure the QSerialPort object is kept, and a later call retries with it; the line settings
// are applied only after the port opens.
bool MatrixSimServer::openSerial(const QString &path, QString *error)
{
    if (!m_serial)
        m_serial = new QSerialPort(this);
    m_serial->setPortName(path);
    if (!m_serial->open(QIODevice::ReadWrite)) {
        if (error)
            *error = m_serial->errorString();
        return false;
    }
    m_serial->setBaudRate(QSerialPort::Baud9600);
    m_serial->setDataBits(QSerialPort::Data8);
    m_serial->setParity(QSerialPort::NoParity);
    m_serial->setStopBits(QSerialPort::OneStop);
    m_serial->setFlowControl(QSerialPort::NoFlowControl);
    // A serial connection has no disconnect signal, so it stays until closeAll() or a Close plan
    // ends it.
    attach(m_serial);
    return true;
}

void MatrixSimServer::stopListening()
{
    if (m_server)
        m_server->close();
}

void MatrixSimServer::closeAll()
{
    // The keys are copied and the device is read before detach(), because detach() erases the
    // entry; sockets are aborted and freed, while the serial object is only closed so openSerial()
    // can reuse it.
    const QList<int> ids = m_connections.keys();
    for (int id : ids) {
        QIODevice *io = m_connections.value(id).io;
        detach(id);
        if (auto *socket = qobject_cast<QTcpSocket *>(io)) {
            socket->abort();
            socket->deleteLater();
        } else if (io) {
            io->close();
        }
    }
}

void MatrixSimServer::attach(QIODevice *io)
{
    // Ids start at 1 and are never reused, so a late timer for a closed id finds no entry.
    const int id = m_nextId++;
    m_connections.insert(id, Connection{io, {}, false});
    connect(io, &QIODevice::readyRead, this, [this, id] { onReadyRead(id); });
    if (auto *socket = qobject_cast<QTcpSocket *>(io)) {
        connect(socket, &QTcpSocket::disconnected, this, [this, id, socket] {
            detach(id);
            socket->deleteLater();
        });
    }
}

void MatrixSimServer::detach(int id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    // Cutting every signal from the device to this server keeps a late readyRead or disconnected
    // from reaching a removed id.
    if (it->io)
        disconnect(it->io, nullptr, this, nullptr);
    m_connections.erase(it);
    m_device.endSession(id);
}

// A count of -1 never counts down, so the plan lasts for good; with count 2 the first two matching
// commands get the mode, and the third sees 0 and gets none.
bool MatrixSimServer::planApplies(const QString &key)
{
    if (m_plan.mode == SimFailure::None || m_plan.count == 0)
        return false;
    if (!m_plan.key.isEmpty() && m_plan.key != key)
        return false;
    if (m_plan.count > 0)
        --m_plan.count; // at 0 the plan has run out
    return true;
}

void MatrixSimServer::onReadyRead(int id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end() || !it->io)
        return;
    m_device.append(id, it->io->readAll());
    MatrixDevice::Command command;
    // The loop checks the id again on each pass because a Close plan detaches the connection
    // mid-loop.
    while (m_connections.contains(id) && m_device.next(id, &command)) {
        // Commands are recorded and signalled before the plan is checked, so dropped, refused and
        // closing commands are listed too.
        m_received << command.raw;
        emit commandReceived(command.raw);
        const SimFailure mode = planApplies(command.key) ? m_plan.mode : SimFailure::None;
        switch (mode) {
        case SimFailure::Drop:
            continue;
        case SimFailure::Close: {
            QIODevice *io = m_connections.value(id).io;
            detach(id);
            if (auto *socket = qobject_cast<QTcpSocket *>(io)) {
                socket->abort();
                socket->deleteLater();
            } else if (io) {
                io->close();
            }
            return;
        }
        case SimFailure::Refuse:
            // A refused reply skips execute() and is written with no failure shaping.
            send(id, m_device.line(m_plan.refuseText), SimFailure::None);
            continue;
        default:
            // None, Delay, Split, Corrupt and Stall all run the command and leave the shaping of
            // the reply to send().
            send(id, m_device.execute(id, command), mode);
        }
    }
}

void MatrixSimServer::send(int id, const QByteArray &bytes, SimFailure mode)
{
    if (bytes.isEmpty() || !m_connections.contains(id))
        return;
    QByteArray out = bytes;
    // Corruption comes before any delay, so a delayed reply arrives already corrupted; line ends
    // are kept so the client still sees whole lines.
    if (mode == SimFailure::Corrupt) {
        for (int i = 0; i < out.size(); ++i)
            if (out.at(i) != '\r' && out.at(i) != '\n')
                out[i] = char(out.at(i) ^ 0x5A);
    }
    if (mode == SimFailure::Delay) {
        // The resend uses None, so a delayed reply is neither split nor stalled, and it is dropped
        // if the connection is gone by then.
        QTimer::singleShot(m_plan.delayMs, this,
                           [this, id, out] { send(id, out, SimFailure::None); });
        return;
    }
    Connection &c = m_connections[id];
    if (mode == SimFailure::Stall && !c.held) {
        // The head goes out at once (after anything still queued); the rest
        // and every later reply wait for the stall to end.
        const int n = qMax(0, m_plan.splitBytes);
        send(id, out.left(n), SimFailure::None);
        Connection &held = m_connections[id];
        held.held = true;
        held.queue.append(out.mid(n));
        QTimer::singleShot(qMax(0, m_plan.delayMs), this, [this, id] { release(id); });
        return;
    }
    // A stall that comes while one is held falls through to here and waits in the queue behind it.
    c.queue.append(out);
    if (c.held)
        return;
    // While a drain runs, every reply of any mode joins the queue, so bytes keep their order.
    if (mode == SimFailure::Split || c.draining) {
        if (!c.draining) {
            c.draining = true;
            drain(id);
        }
        return;
    }
    if (c.io)
        c.io->write(c.queue);
    c.queue.clear();
}

void MatrixSimServer::release(int id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    it->held = false;
    // If a drain is running, it writes out the released bytes itself.
    if (it->draining || it->queue.isEmpty())
        return;
    if (it->io)
        it->io->write(it->queue);
    it->queue.clear();
}

void MatrixSimServer::drain(int id)
{
    auto it = m_connections.find(id);
    if (it == m_connections.end())
        return;
    if (it->queue.isEmpty() || !it->io) {
        it->draining = false;
        return;
    }
    // Piece size and gap are read from the current plan on each tick; a 10-byte queue with
    // splitBytes 3 goes out as 3, 3, 3 and 1 bytes, and the next tick finds it empty and clears
    // draining.
    const int n = qMax(1, m_plan.splitBytes);
    it->io->write(it->queue.left(n));
    it->queue.remove(0, n);
    QTimer::singleShot(qMax(0, m_plan.splitGapMs), this, [this, id] { drain(id); });
}
