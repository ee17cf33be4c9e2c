/*
 * Runs the loopback RTSP source script under the system Python as a child process and learns where
 * it serves. start() launches the script and reads its standard output until a line beginning
 * "READY " gives the port and URLs. On failure it keeps the output and standard error as the error
 * text, and flags missing GStreamer bindings or plug-ins as unavailable. stop() ends the child,
 * and the destructor calls it.
 */
#include "rtspsource.h"

#include <QDeadlineTimer>
#include <QFileInfo>

RtspSource::~RtspSource()
{
    stop();
}

QString RtspSource::python()
{
    // Debian's interpreter is the one that sees python3-gi.
    return QStringLiteral("/usr/bin/python3");
}

QString RtspSource::scriptPath()
{
    // The tools directory is used only when the script exists there; otherwise the path is built
    // under ORVIX_SOURCE_DIR, even if that is unset.
    const QString tools = qEnvironmentVariable("ORVIX_TOOLS_DIR");
    if (!tools.isEmpty() && QFileInfo::exists(tools + QStringLiteral("/rtsp_source.py")))
        return tools + QStringLiteral("/rtsp_source.py");
    return qEnvironmentVariable("ORVIX_SOURCE_DIR") +
           QStringLiteral("/tools/rtsp-source/rtsp_source.py");
}

bool RtspSource::start(const QStringList &arguments, int timeoutMs)
{
    if (!QFileInfo(python()).isExecutable()) {
        m_unavailable = true;
        m_error = python() + QStringLiteral(" is missing");
        return false;
    }
    // Port 0 lets the system choose; --exit-with-stdin ends the script when its standard input
    // closes.
    QStringList args{scriptPath(), QStringLiteral("--port"), QStringLiteral("0"),
                     QStringLiteral("--exit-with-stdin")};
    args += arguments;
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(python(), args);
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    QDeadlineTimer deadline(timeoutMs);
    QByteArray out;
    while (!deadline.hasExpired()) {
        // Lines already buffered are read first; otherwise it waits at most 200 ms, so the
        // deadline and the process state are checked often.
        if (m_process.canReadLine() || m_process.waitForReadyRead(200)) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("READY ")) {
                    const QList<QByteArray> parts = line.split(' ');
                    m_port = parts.value(1).toInt();
                    for (int i = 2; i < parts.size(); ++i)
                        m_urls << QString::fromLatin1(parts.at(i));
                    return m_port > 0 && !m_urls.isEmpty();
                }
                // Other lines are kept to explain a failure.
                out += line + '\n';
            }
        }
        if (m_process.state() == QProcess::NotRunning)
            break;
    }
    const QByteArray err = m_process.readAllStandardError();
    m_error = QString::fromLocal8Bit(out + err).trimmed();
    if (m_error.isEmpty())
        m_error = QStringLiteral("no ready line");
    // Missing bindings or plug-ins, as opposed to a fault of the script.
    m_unavailable = err.contains("ModuleNotFoundError") || err.contains("Namespace Gst") ||
                    err.contains("no element");
    stop();
    return false;
}

void RtspSource::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing standard input lets the script end by itself; kill follows only if it is still
    // running 3 s after terminate.
    m_process.closeWriteChannel();
    m_process.terminate();
    if (!m_process.waitForFinished(3000)) {
        m_process.kill();
        m_process.waitForFinished(3000);
    }
}
