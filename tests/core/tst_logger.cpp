#include "fullfilesystem.h"
#include "stmsglogger.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using STMsgLogger::st_logger;

namespace {
// A context as QT_MESSAGELOGCONTEXT fills it.
QMessageLogContext context(const char *file, int line, const char *function)
{
    return QMessageLogContext(file, line, function, "default");
}

QStringList logFiles(const QString &base)
{
    QStringList found;
    QDir root(base + "/Log");
    for (const QString &day : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &f : QDir(root.filePath(day)).entryList(QDir::Files))
            found << day + "/" + f;
    return found;
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
} // namespace

class TstLogger : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void levels_data();
    void levels();
    void settersRange();
    void recordBytesAndFileName();
    void composedLine_data();
    void composedLine();
    void handlerEndToEnd();
    void rolloverKeepsEarlierRecords();
    void recordsFromSecondThread();
    void unwritableFolderSilencesLogger();
    void failedWriteIsToldOnce();

private:
    QTemporaryDir *m_dir = nullptr;
};

void TstLogger::init()
{
    m_dir = new QTemporaryDir;
    st_logger::instance().reset();
    st_logger::instance().setBaseFolder(m_dir->path());
    st_logger::instance().setLogLevel(3);
    st_logger::instance().setMaxFileSize(268435456);
}

void TstLogger::cleanup()
{
    st_logger::instance().reset();
    delete m_dir;
    m_dir = nullptr;
}

void TstLogger::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("written");
    QTest::newRow("debug at 2") << 2 << int(QtDebugMsg) << false;
    QTest::newRow("debug at 3") << 3 << int(QtDebugMsg) << true;
    QTest::newRow("info at 2") << 2 << int(QtInfoMsg) << false;
    QTest::newRow("warning at 2") << 2 << int(QtWarningMsg) << true;
    QTest::newRow("warning at 1") << 1 << int(QtWarningMsg) << false;
    QTest::newRow("critical at 1") << 1 << int(QtCriticalMsg) << true;
    QTest::newRow("critical at 0") << 0 << int(QtCriticalMsg) << false;
    QTest::newRow("fatal at 0") << 0 << int(QtFatalMsg) << true;
}

void TstLogger::levels()
{
    QFETCH(int, level);
    QFETCH(int, type);
    QFETCH(bool, written);
    st_logger::instance().setLogLevel(level);
    st_logger::instance().writeRecord(QtMsgType(type), context("a.cpp", 1, "void f()"), "text");
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(!files.isEmpty(), written);
}

void TstLogger::settersRange()
{
    st_logger &logger = st_logger::instance();
    logger.setLogLevel(2);
    logger.setLogLevel(4);
    QCOMPARE(logger.logLevel(), 2);
    logger.setLogLevel(-1);
    QCOMPARE(logger.logLevel(), 2);
    logger.setMaxFileSize(268435456);
    logger.setMaxFileSize(1048575);
    QCOMPARE(logger.maxFileSize(), 268435456);
    logger.setMaxFileSize(1048576);
    QCOMPARE(logger.maxFileSize(), 1048576);
    logger.setMaxFileSize(1073741824);
    QCOMPARE(logger.maxFileSize(), 1073741824);
    logger.setMaxFileSize(1073741825);
    QCOMPARE(logger.maxFileSize(), 1073741824);
}

void TstLogger::recordBytesAndFileName()
{
    st_logger::instance().writeRecord(QtWarningMsg, context("x.cpp", 42, "void C::f(int)"),
                                      "line text 中文");
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QRegularExpression name(QString(R"(^(\d{4}_\d\d_\d\d)/\1_\d\d_\d\d_\d\d_Orvix\(%1\)\.log$)")
                                      .arg(QCoreApplication::applicationPid()));
    QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));

    const QByteArray bytes = readAll(m_dir->path() + "/Log/" + files.first());
    const QRegularExpression record(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\tWarning :\tline text 中文\n"
        "\t{11}From    :\t42:void C::f\\(int\\)\n$");
    QVERIFY2(record.match(QString::fromUtf8(bytes)).hasMatch(), bytes.constData());
}

void TstLogger::composedLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QByteArray>("function");
    QTest::addColumn<QString>("line");

    QTest::newRow("member, unix path") << int(QtDebugMsg) << QByteArray("/src/app/a.cpp")
                                       << QByteArray("void CenterWindow::init(int)")
                                       << "[a.cpp]->[init](7)\tDebug   : hello";
    QTest::newRow("free function keeps return type")
        << int(QtWarningMsg) << QByteArray("C:\\src\\main.cpp") << QByteArray("int main(int, char**)")
        << "[main.cpp]->[int main](7)\tWarning : hello";
    QTest::newRow("namespace function") << int(QtInfoMsg) << QByteArray("b.cpp")
                                        << QByteArray("bool VortanHelper::pingHost(const QString&, int)")
                                        << "[b.cpp]->[pingHost](7)\tInfo    : hello";
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("c.cpp") << QByteArray("f()")
                              << "[c.cpp]->[f](7)\tCritical: hello";
    QTest::newRow("no context") << int(QtDebugMsg) << QByteArray() << QByteArray()
                                << "[]->[](7)\tDebug   : hello";
}

void TstLogger::composedLine()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, line);
    const QMessageLogContext ctx(file.isEmpty() ? nullptr : file.constData(), 7,
                                 function.isEmpty() ? nullptr : function.constData(), "default");
    QCOMPARE(composeMessageLine(QtMsgType(type), ctx, "hello"), line);
}

void TstLogger::handlerEndToEnd()
{
    installMessageHandler();
    qInfo() << "through the handler";
    removeMessageHandler();
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QString text = QString::fromUtf8(readAll(m_dir->path() + "/Log/" + files.first()));
    // Information: "Info    : " in the composed line, "Unknown :" as the record label.
    QVERIFY2(text.contains(QRegularExpression(
                 "\tUnknown :\t\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} "
                 "\\[tst_logger\\.cpp\\]->\\[handlerEndToEnd\\]\\(\\d+\\)\tInfo    : through the handler\n")),
             qPrintable(text));
    QVERIFY(text.contains("From    :\t"));
}

void TstLogger::rolloverKeepsEarlierRecords()
{
    st_logger &logger = st_logger::instance();
    logger.setMaxFileSize(1048576);
    const QString big(600 * 1024, QLatin1Char('x'));
    const auto ctx = context("r.cpp", 1, "void r()");
    logger.writeRecord(QtWarningMsg, ctx, "first " + big);
    const QString firstFile = logger.fileName();
    logger.writeRecord(QtWarningMsg, ctx, "second " + big); // reaches the limit: file changes
    logger.writeRecord(QtWarningMsg, ctx, "third");
    // Both records before the change survive even when the change happens
    // within the same second (same name).
    QString all;
    for (const QString &f : logFiles(m_dir->path()))
        all += QString::fromUtf8(readAll(m_dir->path() + "/Log/" + f));
    QVERIFY(all.contains("\tfirst x"));
    QVERIFY(all.contains("\tsecond x"));
    QVERIFY(all.contains("\tthird\n"));
    QVERIFY(!firstFile.isEmpty());
}

void TstLogger::recordsFromSecondThread()
{
    installMessageHandler();
    QThread *thread = QThread::create([] {
        for (int i = 0; i < 200; ++i)
            qWarning("worker %d", i);
    });
    thread->start();
    for (int i = 0; i < 200; ++i)
        qWarning("gui %d", i);
    thread->wait();
    delete thread;
    removeMessageHandler();
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QString text = QString::fromUtf8(readAll(m_dir->path() + "/Log/" + files.first()));
    // Whole records only: every record line is followed by its "From" line.
    const QStringList lines = text.split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 800);
    for (int i = 0; i < lines.size(); i += 2) {
        QVERIFY(lines[i].contains("\tWarning :\t"));
        QVERIFY(lines[i + 1].startsWith("\t\t\t\t\t\t\t\t\t\t\tFrom    :\t"));
    }
    QVERIFY(text.contains(": worker 199\n"));
    QVERIFY(text.contains(": gui 199\n"));
}

void TstLogger::unwritableFolderSilencesLogger()
{
    // "Log" is a plain file: no day folder can be made below it.
    QFile blocker(m_dir->path() + "/Log");
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    st_logger::instance().writeRecord(QtWarningMsg, context("a.cpp", 1, "f()"), "lost");
    QVERIFY(QFileInfo(m_dir->path() + "/Log").isFile());
    QFile::remove(m_dir->path() + "/Log");
    // No further opening is tried once one failed.
    st_logger::instance().writeRecord(QtWarningMsg, context("a.cpp", 1, "f()"), "lost too");
    QVERIFY(!QFileInfo::exists(m_dir->path() + "/Log"));
}

namespace {
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

// A write the system refuses (here the file size limit; a full disk alike)
// is a failed write: told once, with the file and the system's reason, and
// the log stops there instead of retrying every record.
void TstLogger::failedWriteIsToldOnce()
{
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const auto ctx = context("w.cpp", 7, "void w()");
    {
        FileSizeLimit limit(300);
        for (int i = 0; i < 10; ++i)
            st_logger::instance().writeRecord(QtWarningMsg, ctx, QString("record %1").arg(i));
    }
    st_logger::instance().writeRecord(QtWarningMsg, ctx, "after the limit");
    qInstallMessageHandler(previous);

    QCOMPARE(g_warnings.size(), 1);
    const QString file = st_logger::instance().fileName();
    QVERIFY2(g_warnings.first().contains(file), qPrintable(g_warnings.first()));
    QVERIFY2(g_warnings.first().contains("File too large"), qPrintable(g_warnings.first()));
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QByteArray written = readAll(file);
    QVERIFY(written.size() <= 300);
    QVERIFY(written.contains("\trecord 0\n"));
    QVERIFY(!written.contains("after the limit"));
}

QTEST_GUILESS_MAIN(TstLogger)
#include "tst_logger.moc"
