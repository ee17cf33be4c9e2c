#pragma once

#include "logclock.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace STMsgLogger {

// The process-wide file logger. Every message of the process reaches it
// through messageHandler; it appends one record per message to
// Log/<yyyy_MM_dd>/<yyyy_MM_dd_HH_mm_ss_>Orvix(<pid>).log below the program
// folder and starts a new file when the current one reaches the size limit.
class st_logger : public QObject
{
    Q_OBJECT
public:
    // The one instance; lives until the process ends.
    static st_logger &instance();
    ~st_logger() override;

    // Writes one record when the type passes the level; messages are lost
    // silently once a file could not be opened. A write that fails (a full
    // disk, the file size limit) is told once and ends the log for this run.
    void writeRecord(QtMsgType type, const QMessageLogContext &context, const QString &text);

    // Opens a new file (a file of the same name, from a change within the same
    // second, is appended to rather than truncated). True when open.
    bool openFile();

    int logLevel() const;
    int maxFileSize() const;
    QString fileName() const;

    // Folder that holds "Log"; the program folder unless set (tests set it).
    void setBaseFolder(const QString &folder);
    // Closes the current file and allows opening again (tests).
    void reset();
    // The time of records and file names (tests give it a source of their own).
    LogClock &clock() { return m_clock; }

    // Until writeHeldRecords(), records are kept in memory and no file is
    // made: the start-up decides first whether this copy may write in its
    // data folder at all. dropHeldRecords() forgets them (a copy that ends
    // without writing anything; every message also went to the platform's
    // output).
    void holdRecords();
    void writeHeldRecords();
    void dropHeldRecords();

public slots:
    void setMaxFileSize(int nSize);
    void setLogLevel(int level);

private:
    st_logger();
    bool typeIsWritten(QtMsgType type) const;
    QString baseFolder() const;
    // Writes one record into the file (opened when needed, under the lock);
    // a failed write closes the log and leaves its reason in *failure.
    void writeText(const QString &record, QString *failure);
    void closeFile();
    // Tells a write failure once: a warning and an error box (not under the lock).
    static void tellWriteFailure(const QString &failure);

    static constexpr int kMaxHeldRecords = 2000;

    // The open log file (appended to), written straight through the system:
    // a refused write leaves its own reason in errno, which a buffered file
    // loses when the system took part of the record. -1: none open.
    int m_fd = -1;
    qint64 m_size = 0; // of the open file: where the next record begins
    bool m_openAllowed = true;
    QString m_fileName;
    int m_level = 2;
    int m_maxFileSize = 268435456;
    mutable QMutex m_lock;
    QString m_baseFolder;
    bool m_holding = false;
    QStringList m_held;
    int m_heldDropped = 0;
    LogClock m_clock;
};

} // namespace STMsgLogger

// The process's message handler: composes
// "<time> [file]->[function](line)\t<label><text>", hands it to the handler
// installed before it, then to the file logger.
void messageHandler(QtMsgType type, const QMessageLogContext &context, const QString &text);

// Installs messageHandler, remembering the handler it replaces.
void installMessageHandler();
// Puts the handler that was installed before back (also done when the logger
// is destroyed, so no message reaches a dead logger).
void removeMessageHandler();

// The line messageHandler composes, without the time stamp (exposed for tests).
QString composeMessageLine(QtMsgType type, const QMessageLogContext &context, const QString &text);
