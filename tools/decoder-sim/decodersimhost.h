#pragma once

#include "decodersimserver.h"

#include <QHostAddress>

#include <QThread>

// Runs a DecoderSimServer in a thread of its own, listening on 127.0.0.1 (or
// another loopback address, so that two boxes have addresses of their own)
// at a port the system chooses. The link under test blocks its thread while it
// waits for a reply, so the box must answer from another thread, as a real
// box would from another machine.
class DecoderSimHost
{
public:
    explicit DecoderSimHost(const QHostAddress &address = QHostAddress::LocalHost);
    ~DecoderSimHost();

    bool isListening() const { return m_port != 0; }
    quint16 port() const { return m_port; }
    // Only the thread-safe functions of the server may be called through it.
    DecoderSimServer *server() const { return m_server; }
    // The box's state and history, safe to reach from any thread.
    DecoderBox *box() const { return m_server->box(); }

private:
    QThread m_thread;
    DecoderSimServer *m_server = nullptr;
    quint16 m_port = 0;
};
