// matrix-sim: the reference matrix switcher, on TCP and/or a serial device.
// See README.md next to this file.
#include "matrixsimserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

namespace {
// Empty pieces are dropped; a piece that is not a number becomes 0 through toInt.
QList<int> numberList(const QString &text)
{
    QList<int> out;
    for (const QString &part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        out << part.toInt();
    return out;
}

// One control line from stdin; returns a short answer.
QString control(MatrixSimServer &server, const QString &text)
{
    // simplified() collapses runs of whitespace, so splitting on single spaces yields the words.
    const QStringList w = text.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // A blank line gets an empty answer, which the caller does not print.
    if (w.isEmpty())
        return QString();
    MatrixDevice *d = server.device();
    const QString cmd = w.at(0);
    // Each command checks its word count; a wrong count falls through to "unknown control
    // command".
    if (cmd == QLatin1String("switch") && w.size() == 3)
        d->frontPanelSwitch(w.at(1).toInt(), numberList(w.at(2)));
    else if (cmd == QLatin1String("close") && w.size() == 2)
        d->frontPanelClose(numberList(w.at(1)));
    else if (cmd == QLatin1String("recall") && w.size() == 2)
        d->frontPanelRecall(w.at(1).toInt());
    else if (cmd == QLatin1String("through"))
        d->allThrough();
    else if (cmd == QLatin1String("factory"))
        d->factoryReset();
    else if (cmd == QLatin1String("open"))
        d->reopen();
    else if (cmd == QLatin1String("lock") && w.size() == 2)
        d->setKeyboardLocked(w.at(1) == QLatin1String("on"));
    else if (cmd == QLatin1String("drop-links"))
        server.closeAll();
    else if (cmd == QLatin1String("fail") && w.size() >= 2) {
        // The current plan is the starting point, so delay and split settings given on the command
        // line are kept and only mode, count and key change.
        bool ok = false;
        SimFailurePlan plan = server.failure();
        plan.mode = simFailureFromName(w.at(1), &ok);
        if (!ok)
            return QStringLiteral("unknown failure mode");
        // Without a count the rule covers all commands (-1); value(3) gives an empty key when the
        // fourth word is missing.
        plan.count = w.size() > 2 ? w.at(2).toInt() : -1;
        plan.key = w.value(3);
        server.setFailure(plan);
    } else if (cmd == QLatin1String("quit"))
        QCoreApplication::quit();
    else
        return QStringLiteral("unknown control command");
    return QStringLiteral("ok");
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("matrix-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Reference matrix switcher simulator."));
    parser.addHelpOption();
    // The default folder comes from the compile-time macro MATRIX_SIM_DEFAULT_PROGRAM_DIR.
    const QCommandLineOption dataOpt(
        QStringLiteral("data"),
        QStringLiteral("Program folder or its data/ folder holding command0/ (default: the "
                       "build's program folder)."),
        QStringLiteral("dir"), QStringLiteral(MATRIX_SIM_DEFAULT_PROGRAM_DIR));
    // --port has no default, so isSet separates "not given" from an explicit 0.
    const QCommandLineOption portOpt(QStringLiteral("port"),
                                     QStringLiteral("TCP port on 127.0.0.1; 0 = any free port."),
                                     QStringLiteral("n"));
    const QCommandLineOption serialOpt(QStringLiteral("serial"),
                                       QStringLiteral("Serial device to serve, e.g. /dev/pts/5."),
                                       QStringLiteral("path"));
    const QCommandLineOption modelOpt(QStringLiteral("model"),
                                      QStringLiteral("Ports per side (4..160)."),
                                      QStringLiteral("n"), QStringLiteral("8"));
    const QCommandLineOption inOpt(QStringLiteral("in-cards"),
                                   QStringLiteral("Input card letters, one per slot."),
                                   QStringLiteral("letters"));
    const QCommandLineOption outOpt(QStringLiteral("out-cards"),
                                    QStringLiteral("Output card letters, one per slot."),
                                    QStringLiteral("letters"));
    const QCommandLineOption inPrefixOpt(QStringLiteral("in-prefix"),
                                         QStringLiteral("Text before the input card letters."),
                                         QStringLiteral("text"), QStringLiteral("In:"));
    const QCommandLineOption outPrefixOpt(QStringLiteral("out-prefix"),
                                          QStringLiteral("Text before the output card letters."),
                                          QStringLiteral("text"), QStringLiteral("Ot:"));
    const QCommandLineOption lockedOpt(QStringLiteral("locked"),
                                       QStringLiteral("Start with the keyboard locked."));
    const QCommandLineOption previewOpt(
        QStringLiteral("preview-address"),
        QStringLiteral("Address of every preview card (default 192.168.0.200 + slot)."),
        QStringLiteral("ip"));
    const QCommandLineOption failOpt(
        QStringLiteral("fail"),
        QStringLiteral("Failure mode: none, delay, split, drop, corrupt, close, refuse, stall."),
        QStringLiteral("mode"), QStringLiteral("none"));
    const QCommandLineOption countOpt(QStringLiteral("fail-count"),
                                      QStringLiteral("Commands the failure applies to (-1 all)."),
                                      QStringLiteral("n"), QStringLiteral("-1"));
    const QCommandLineOption keyOpt(QStringLiteral("fail-key"),
                                    QStringLiteral("Only commands of this template key."),
                                    QStringLiteral("key"));
    const QCommandLineOption delayOpt(
        QStringLiteral("delay-ms"),
        QStringLiteral("Reply delay of the delay mode; stall time of the stall mode."),
        QStringLiteral("ms"), QStringLiteral("500"));
    const QCommandLineOption splitOpt(
        QStringLiteral("split-bytes"),
        QStringLiteral("Piece size of the split mode; bytes sent before the stall."),
        QStringLiteral("n"), QStringLiteral("3"));
    const QCommandLineOption gapOpt(QStringLiteral("split-gap-ms"),
                                    QStringLiteral("Pause between pieces of the split mode."),
                                    QStringLiteral("ms"), QStringLiteral("40"));
    parser.addOptions({dataOpt, portOpt, serialOpt, modelOpt, inOpt, outOpt, inPrefixOpt,
                       outPrefixOpt, lockedOpt, previewOpt, failOpt, countOpt, keyOpt, delayOpt,
                       splitOpt, gapOpt});
    parser.process(app);

    QTextStream out(stdout);
    QTextStream err(stderr);

    MatrixOptions options;
    options.dataDir = parser.value(dataOpt);
    // Either the program folder or its data folder may be given: when data/command0 sits below the
    // given folder, the data folder is used instead.
    if (QDir(options.dataDir).exists(QStringLiteral("data/command0")))
        options.dataDir = QDir(options.dataDir).filePath(QStringLiteral("data"));
    options.model = parser.value(modelOpt).toInt();
    options.inCards = parser.value(inOpt);
    options.outCards = parser.value(outOpt);
    options.inListPrefix = parser.value(inPrefixOpt);
    options.outListPrefix = parser.value(outPrefixOpt);
    options.keyboardLocked = parser.isSet(lockedOpt);
    options.previewAddress = parser.value(previewOpt);

    SimFailurePlan plan;
    bool known = false;
    // An unknown failure name ends the program with code 2 before any server exists.
    plan.mode = simFailureFromName(parser.value(failOpt), &known);
    if (!known) {
        err << "matrix-sim: unknown failure mode " << parser.value(failOpt) << Qt::endl;
        return 2;
    }
    // Numeric options are not checked here; text that is not a number becomes 0 through toInt.
    plan.count = parser.value(countOpt).toInt();
    plan.key = parser.value(keyOpt);
    plan.delayMs = parser.value(delayOpt).toInt();
    plan.splitBytes = parser.value(splitOpt).toInt();
    plan.splitGapMs = parser.value(gapOpt).toInt();

    MatrixSimServer server;
    QString error;
    // The device is configured before any transport opens, so no client can reach it in an
    // unconfigured state.
    if (!server.configure(options, &error)) {
        err << "matrix-sim: " << error << Qt::endl;
        return 2;
    }
    server.setFailure(plan);

    // At least one transport is required; the check comes after configure, so a configuration
    // error is reported first.
    if (!parser.isSet(portOpt) && !parser.isSet(serialOpt)) {
        err << "matrix-sim: give --port and/or --serial" << Qt::endl;
        return 2;
    }
    if (parser.isSet(portOpt)) {
        // listen returns the port actually bound, 0 on failure; with --port 0 the printed line is
        // the only way to learn the chosen port.
        const quint16 port = server.listen(quint16(parser.value(portOpt).toUInt()), &error);
        if (!port) {
            err << "matrix-sim: cannot listen: " << error << Qt::endl;
            return 1;
        }
        // Qt::endl flushes, so a parent process reading stdout sees the line at once.
        out << "listening on " << port << Qt::endl;
    }
    if (parser.isSet(serialOpt)) {
        if (!server.openSerial(parser.value(serialOpt), &error)) {
            err << "matrix-sim: cannot open " << parser.value(serialOpt) << ": " << error
                << Qt::endl;
            return 1;
        }
        out << "serial on " << parser.value(serialOpt) << Qt::endl;
    }

    // Control lines on stdin: switch IN OUTS, close OUTS, recall N, through,
    // factory, open, lock on|off, drop-links, fail MODE [COUNT [KEY]], quit.
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
        char buffer[512];
        // Raw read of at most 511 bytes of whatever is waiting; every line in that chunk is
        // handled in turn.
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof(buffer) - 1);
        // 0 means end of input and a negative value an error; both disable the notifier so it
        // stops firing while the server keeps running.
        if (n <= 0) {
            notifier.setEnabled(false); // no controller; keep serving
            return;
        }
        const QStringList lines =
            QString::fromUtf8(buffer, int(n)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &line : lines) {
            const QString answer = control(server, line);
            if (!answer.isEmpty())
                out << answer << Qt::endl;
        }
    });

    return app.exec();
}
