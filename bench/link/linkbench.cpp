// Times the matrix link against a running matrix-sim: waited commands and
// fire-and-forget commands, with the real reachability check (ping).
//   link-bench <port> [count]
#include "cchelper.h"
#include "helpers.h"
#include "vortanhelper.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("orvix.link.debug=false"));
    QTextStream out(stdout);
    if (argc < 2) {
        out << "usage: link-bench <port> [count]" << Qt::endl;
        return 2;
    }
    const int port = QString::fromLocal8Bit(argv[1]).toInt();
    const int count = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200;
    VortanHelper::Device_Type = 8;

    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < 20; ++i)
        VortanHelper::pingHost(QStringLiteral("127.0.0.1"), 3000);
    const double pingMs = clock.elapsed() / 20.0;

    CCHelper *link = CCHelper::getInstance();
    link->connectToDevice(0, QStringLiteral("127.0.0.1"), port, QString());
    if (!link->isConnected()) {
        out << "not connected to 127.0.0.1:" << port << Qt::endl;
        return 1;
    }

    int failures = 0;
    clock.restart();
    for (int i = 0; i < count; ++i) {
        QString reply;
        failures += !link->sendData(QStringLiteral("/*InCard."), reply, true);
    }
    const double waited = clock.elapsed();

    clock.restart();
    for (int i = 0; i < count; ++i)
        failures += !link->sendData(QStringLiteral("%1V%2.").arg(i % 8 + 1).arg(i % 8 + 1), false);
    const double fired = clock.elapsed();

    out << QStringLiteral("ping 127.0.0.1 alone:        %1 ms per call\n").arg(pingMs, 0, 'f', 2);
    out << QStringLiteral("%1 waited commands:        %2 ms total, %3 ms each, %4 ms beyond the "
                          "200 ms settle\n")
               .arg(count)
               .arg(waited, 0, 'f', 0)
               .arg(waited / count, 0, 'f', 2)
               .arg(waited / count - 200.0, 0, 'f', 2);
    out << QStringLiteral("%1 fire-and-forget commands: %2 ms total, %3 ms each\n")
               .arg(count)
               .arg(fired, 0, 'f', 0)
               .arg(fired / count, 0, 'f', 2);
    out << QStringLiteral("failed sends: %1\n").arg(failures);
    out.flush();
    CCHelper::destroyInstance();
    return failures ? 1 : 0;
}
