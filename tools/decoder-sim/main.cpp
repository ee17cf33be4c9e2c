// decoder-sim: a network decoder box on TCP for the console to talk to.
//
//   decoder-sim [--address A] [--port N] [--fail RULE]... [--user U --password P]
//               [--keep-connection]
//
// --port 0 (the default) lets the system choose; the port in use is printed
// as "listening on <port>". Failure rules (see DecoderSimServer::parseFailure)
// may also be given at run time on standard input, one command a line:
//   fail <rule>      add a failure rule
//   clear            remove every failure rule
//   reset            factory defaults
//   quit             stop

#include "decodersimserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <cstdio>
#include <unistd.h>

// Order matters: failure rules, credentials and the drop policy are all applied before listen, so
// the first client already sees them; after that the event loop serves clients and standard input
// commands side by side.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("decoder-sim"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Network decoder box simulator"));
    parser.addHelpOption();
    const QCommandLineOption addressOption(QStringLiteral("address"),
                                           QStringLiteral("Address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.1"));
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("TCP port, 0 = chosen by the system."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption failOption(
        QStringLiteral("fail"),
        QStringLiteral(
            "Failure rule mode[:arg][@op/sub|@heartbeat][*count|*all]; modes: "
            "result-code, result-code-with-body, delay, no-reply, wrong-id, "
            "wrong-op, stale-first, split-reply, close, late-split, paused-reply, unparseable, "
            "gbk-names, gbk-texts, length-zero."),
        QStringLiteral("rule"));
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("Login user name."),
                                        QStringLiteral("user"));
    const QCommandLineOption passwordOption(
        QStringLiteral("password"), QStringLiteral("Login password."), QStringLiteral("password"));
    const QCommandLineOption keepOption(
        QStringLiteral("keep-connection"),
        QStringLiteral("Keep the connection after restart, factory reset and upgrade."));
    parser.addOptions(
        {addressOption, portOption, failOption, userOption, passwordOption, keepOption});
    // process() handles --help and option errors itself and exits, so the checks below only see
    // well-formed option lists.
    parser.process(app);

    QTextStream err(stderr);
    bool portOk = false;
    // toUInt sets portOk to false for negative or non-numeric text; values above 65535 still
    // convert, so they are rejected separately before the narrowing cast to quint16 in the listen
    // call.
    const uint port = parser.value(portOption).toUInt(&portOk);
    // Text that is not an address gives a null QHostAddress, which the check below turns into exit
    // code 2.
    const QHostAddress address(parser.value(addressOption));
    if (!portOk || port > 65535 || address.isNull()) {
        err << "bad --address or --port\n";
        return 2;
    }

    DecoderSimServer server;
    // --fail may repeat; the first rule that does not parse ends the program with code 2 and the
    // parser's message, so the server never runs with only some of the rules.
    for (const QString &rule : parser.values(failOption)) {
        DecoderSimServer::Failure failure;
        QString error;
        if (!DecoderSimServer::parseFailure(rule, &failure, &error)) {
            err << error << "\n";
            return 2;
        }
        server.addFailure(failure);
    }
    // Credentials are set when either option is present; the missing one arrives as an empty
    // string.
    if (parser.isSet(userOption) || parser.isSet(passwordOption))
        server.box()->setCredentials(parser.value(userOption), parser.value(passwordOption));
    // Dropping connections on restart is the default; --keep-connection turns it off.
    server.setDropOnRestart(!parser.isSet(keepOption));

    if (!server.listen(address, quint16(port))) {
        err << "cannot listen on " << address.toString() << ":" << port << "\n";
        return 1;
    }
    // printf plus an explicit flush, so a parent process reading stdout gets the port at once,
    // which it needs when --port 0 let the system choose.
    std::printf("listening on %u\n", unsigned(server.serverPort()));
    std::fflush(stdout);

    // The lambda below captures by reference; input, in, server and err all live until app.exec()
    // returns, so the captures stay valid for every activation.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        QString line;
        // readLineInto fails at end of input; disabling the notifier stops it firing again and
        // again on a closed stdin while clients are still served.
        if (!in.readLineInto(&line)) {
            input.setEnabled(false); // end of input: keep serving
            return;
        }
        line = line.trimmed();
        // The rule is the text after the five characters of "fail "; a bad rule is reported and
        // the program carries on, unlike at start-up.
        if (line.startsWith(QLatin1String("fail "))) {
            DecoderSimServer::Failure failure;
            QString error;
            if (DecoderSimServer::parseFailure(line.mid(5), &failure, &error))
                server.addFailure(failure);
            else
                err << error << Qt::endl;
        } else if (line == QLatin1String("clear")) {
            server.clearFailures();
        } else if (line == QLatin1String("reset")) {
            server.box()->resetToDefaults();
        } else if (line == QLatin1String("quit")) {
            app.quit();
        } else if (!line.isEmpty()) {
            err << "unknown command: " << line << Qt::endl;
        }
    });

    return app.exec();
}
