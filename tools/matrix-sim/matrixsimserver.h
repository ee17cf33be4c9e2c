#pragma once

#include "matrixdevice.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

class QIODevice;
class QSerialPort;
class QTcpServer;

// How the simulated matrix misbehaves. A test (or the command line) picks a
// mode by name; the device itself always behaves the same.
enum class SimFailure {
    None,    // answer every command normally
    Delay,   // hold each reply back for delayMs before writing it
    Split,   // write each reply in pieces of splitBytes bytes, splitGapMs apart
    Drop,    // lose the command: it is not carried out and nothing is answered
    Corrupt, // carry the command out, but flip the bits of every reply byte except line ends
    Close,   // close the link when the command arrives, without carrying it out
    Refuse,  // do not carry the command out; answer with an error line (refuseText)
    Stall,   // write splitBytes bytes of a reply, the rest delayMs later; later replies wait behind
};

struct SimFailurePlan
{
    SimFailure mode = SimFailure::None;
    int count = -1;      // commands it applies to; -1 every one
    QString key;         // only commands of this template key ("InCardList"); empty = all
    int delayMs = 500;   // Delay, Stall
    int splitBytes = 3;  // Split, Stall
    int splitGapMs = 40; // Split
    QString refuseText = QStringLiteral("Error: command refused."); // Refuse, in the reply encoding
};

// Name <-> mode, for the command line and scripts ("delay", "split", ...).
SimFailure simFailureFromName(const QString &name, bool *ok = nullptr);
QString simFailureName(SimFailure mode);

// Serves one MatrixDevice over TCP and/or a serial device. Lives in the
// thread that runs it (the tool's main thread, or a test's worker thread).
class MatrixSimServer : public QObject
{
    Q_OBJECT
public:
    explicit MatrixSimServer(QObject *parent = nullptr);
    ~MatrixSimServer() override;

    bool configure(const MatrixOptions &options, QString *error = nullptr);
    // port 0: the system picks one; returns the port listened on, 0 on failure.
    quint16 listen(quint16 port, QString *error = nullptr);
    bool openSerial(const QString &path, QString *error = nullptr);
    void stopListening();
    void closeAll(); // drops every connection (and closes the serial device)

    void setFailure(const SimFailurePlan &plan) { m_plan = plan; }
    SimFailurePlan failure() const { return m_plan; }
    MatrixDevice *device() { return &m_device; }
    int connectionCount() const { return m_connections.size(); }
    // Every command taken so far (raw bytes), oldest first.
    QList<QByteArray> received() const { return m_received; }
    void clearReceived() { m_received.clear(); }

signals:
    void commandReceived(QByteArray raw);

private:
    struct Connection
    {
        QPointer<QIODevice> io;
        QByteArray queue; // bytes waiting to be written (split mode)
        bool draining = false;
        bool held = false; // a stalled reply holds back everything behind it
    };

    void attach(QIODevice *io);
    void onReadyRead(int id);
    void detach(int id);
    void send(int id, const QByteArray &bytes, SimFailure mode);
    void drain(int id);
    void release(int id);
    bool planApplies(const QString &key);

    MatrixDevice m_device;
    QTcpServer *m_server = nullptr;
    QSerialPort *m_serial = nullptr;
    QHash<int, Connection> m_connections;
    int m_nextId = 1;
    SimFailurePlan m_plan;
    QList<QByteArray> m_received;
};
