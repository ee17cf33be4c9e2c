#pragma once

#include "logclock.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QtGlobal>
#include <memory>

class QFile;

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
    // silently once a file could not be opened.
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

public slots:
    void setMaxFileSize(int nSize);
    void setLogLevel(int level);

private:
    st_logger();
    bool typeIsWritten(QtMsgType type) const;
    QString baseFolder() const;

    std::unique_ptr<QFile> m_file;
    bool m_openAllowed = true;
    QString m_fileName;
    int m_level = 2;
    int m_maxFileSize = 268435456;
    mutable QMutex m_lock;
    QString m_baseFolder;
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
