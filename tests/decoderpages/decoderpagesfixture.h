#pragma once

#include "decoderitems.h"
#include "kitmessagebox.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>

// Records the boxes of both kit families while it lives, answering each with
// a fixed reply.
struct KitBoxes
{
    QList<VortanHelper::MessageBoxRequest> boxes;
    VortanHelper::MessageBoxInterceptor previous;
    int reply = 1;
    KitBoxes()
    {
        previous = VortanHelper::setMessageBoxInterceptor(
            [this](const VortanHelper::MessageBoxRequest &r) {
                boxes.append(r);
                return reply;
            });
    }
    ~KitBoxes() { VortanHelper::setMessageBoxInterceptor(previous); }
    QStringList texts() const
    {
        QStringList t;
        for (const auto &b : boxes)
            t << b.text;
        return t;
    }
};

// Runs fn on the next modal widget of type T that comes up (other than
// exclude), polled every 20 ms for up to 5 s, so a test can answer a dialog
// that exec() is about to run.
template <typename T>
void whenModal(std::function<void(T *)> fn, QPointer<QWidget> exclude = nullptr)
{
    auto *timer = new QTimer;
    timer->setInterval(20);
    const QDeadlineTimer deadline(5000);
    QObject::connect(timer, &QTimer::timeout, [timer, fn, deadline, exclude]() {
        auto *w = qobject_cast<T *>(QApplication::activeModalWidget());
        if (w && w != exclude && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            fn(w);
        } else if (deadline.hasExpired()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

inline com::zem::protobuf::VideoSource camera(const char *name, int channel,
                                              const char *addr = "10.0.0.9")
{
    com::zem::protobuf::VideoSource source;
    source.set_name(name);
    source.set_addr(addr);
    source.set_type(com::zem::protobuf::VideoSource::RTSP);
    source.set_channel(channel);
    source.set_mediaport(554);
    source.set_username("admin");
    return source;
}
