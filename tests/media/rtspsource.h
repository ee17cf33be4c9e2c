#pragma once

#include <QProcess>
#include <QStringList>

// The loopback RTSP source script run for one test: started on a port the
// system picks, it serves until the object dies (or the test process does,
// since the script ends with its standard input).
class RtspSource
{
public:
    RtspSource() = default;
    ~RtspSource();

    // Starts the source with extra script arguments and waits for its ready
    // line. On failure returns false with the reason in errorText();
    // unavailable() tells whether GStreamer's RTSP server is missing here.
    bool start(const QStringList &arguments, int timeoutMs = 15000);
    void stop();

    QStringList urls() const { return m_urls; }
    int port() const { return m_port; }
    qint64 pid() const { return m_process.processId(); }
    QString errorText() const { return m_error; }
    bool unavailable() const { return m_unavailable; }

    static QString scriptPath();
    static QString python();

private:
    QProcess m_process;
    QStringList m_urls;
    int m_port = 0;
    QString m_error;
    bool m_unavailable = false;
};
