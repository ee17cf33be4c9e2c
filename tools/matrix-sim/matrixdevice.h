#pragma once

#include "commandset.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QTextCodec>
#include <QVector>

// Start-up configuration of the simulated matrix.
struct MatrixOptions
{
    QString dataDir;  // folder holding command0/ (the program folder's data/)
    int model = 8;    // ports per side: 4, 8, 16, 32, 64, 96, 128, 144 or 160
    QString inCards;  // one card letter per input slot; padded with "a"
    QString outCards; // one card letter per output slot; padded with "a"
    QString inListPrefix = QStringLiteral("In:");  // text before the input card letters ("INP")
    QString outListPrefix = QStringLiteral("Ot:"); // text before the output card letters ("OUT")
    bool keyboardLocked = false;
    // Address of every preview card (dotted IPv4); empty: 192.168.0.200 + slot.
    QString previewAddress;
    QString frontVersion = QStringLiteral("V1.20");
    QString backVersion = QStringLiteral("V2.05");
    // Encoding of the reply texts ("GB18030" for a matrix that answers in
    // Chinese); empty: Latin-1.
    QByteArray replyEncoding;
};

// The state of a matrix switcher and its answers to the family's commands.
// It knows no transport: the server feeds it the bytes of each session and
// writes what it returns; reports meant for the other sessions come out
// through report().
class MatrixDevice : public QObject
{
    Q_OBJECT
public:
    explicit MatrixDevice(QObject *parent = nullptr);

    bool configure(const MatrixOptions &options, QString *error = nullptr);
    const CommandSet &commands() const { return m_commands; }

    // One command taken from a session's byte stream.
    struct Command
    {
        QByteArray raw;
        QString key; // template key ("SwitchIO", "03.Mute", ...), or a built-in name
        CommandSet::Match match;
    };
    // Appends bytes to the session's buffer.
    void append(int session, const QByteArray &bytes);
    // Takes the next whole command of the session's buffer, if any. Commands
    // are taken one by one because a command can change how the following
    // bytes are read (a raw EDID block follows the EDID prompt).
    bool next(int session, Command *command);
    // Runs a command; returns the bytes to write back to the session.
    QByteArray execute(int session, const Command &command);
    void endSession(int session);

    // Changes made at the device itself (front panel); each sends its report
    // to every session.
    void frontPanelSwitch(int input, const QList<int> &outputs);
    void frontPanelClose(const QList<int> &outputs);
    void frontPanelRecall(int scene);
    void allThrough();
    void factoryReset();
    void reopen();

    // State, for scripts and tests (ports 1-based; input 0 = closed).
    int model() const { return m_model; }
    QString inCards() const { return m_inCards; }
    QString outCards() const { return m_outCards; }
    int routeOf(int output) const;
    QVector<int> routes() const { return m_routes; }
    QByteArray inputEdid(int input) const { return m_inputEdid.value(input - 1); }
    QByteArray outputEdid(int output) const { return m_outputEdid.value(output - 1); }
    void setOutputEdid(int output, const QByteArray &edid);
    QString deviceName() const { return m_name; }
    QString modelText() const { return m_modelText; }
    QString ipCardAddress(int slot, int pair) const; // slot 1-based, pair 0 or 1
    QString previewAddress(int slot) const;
    QString setting(const QString &side, int port, const QString &group) const;
    bool keyboardLocked() const { return m_locked; }
    void setKeyboardLocked(bool on) { m_locked = on; }
    int backupPort() const { return m_backupPort; }
    bool hasScene(int scene) const { return m_scenes.contains(scene); }

    // A valid EDID for tests and defaults: 128 bytes, or 256 with one
    // extension block; the monitor name ends in a line feed as real ones do.
    static QByteArray makeEdid(const QString &name, bool withExtension);

    // One reply line: the text in the reply encoding, then "\r\n".
    QByteArray line(const QString &text) const;

signals:
    void report(int originSession, const QByteArray &lines);

private:
    struct Session
    {
        QByteArray buffer;
        int edidPort = 0; // input waiting for a raw EDID block after the prompt
        QElapsedTimer edidSince;
    };

    QByteArray handleSystem(int session, const QString &key, const QStringList &args);
    QByteArray handleCard(const CommandSet::Match &match, const QStringList &args);
    QByteArray handleUser(const QByteArray &raw);
    QByteArray handleName(const QByteArray &raw, bool model);
    QByteArray statusLines() const;
    QByteArray routeLines(const QList<int> &outputs) const;
    QString cardFileOf(bool input, int port) const;
    void setModel(int model);
    bool validPort(int port) const { return port >= 1 && port <= m_model; }
    static bool validModel(int model);
    void changed(int session, const QByteArray &lines);

    CommandSet m_commands;
    QHash<int, Session> m_sessions;
    int m_model = 8;
    QString m_inCards;
    QString m_outCards;
    QString m_inListPrefix;
    QString m_outListPrefix;
    QVector<int> m_routes; // per output: 1-based input, 0 = closed
    QMap<int, QVector<int>> m_scenes;
    QVector<QByteArray> m_inputEdid;
    QVector<QByteArray> m_outputEdid;
    QString m_name;
    QString m_modelText;
    QMap<int, quint32> m_ipCards;  // key slot * 2 + pair (slot 0-based)
    QMap<int, int> m_ipToggle;     // slot -> next pair to report
    QMap<int, quint32> m_previews; // slot 0-based
    quint32 m_previewAddress = 0;  // every preview card's start address; 0: per-slot default
    QMap<QString, QString> m_settings;
    bool m_locked = false;
    QString m_front;
    QString m_back;
    QTextCodec *m_codec = nullptr; // reply encoding; null: Latin-1
    int m_backupPort = 0;
};
