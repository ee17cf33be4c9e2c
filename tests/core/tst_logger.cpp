/*
 * Tests the singleton record logger: level filtering, setter ranges, file and folder naming, the
 * record and composed-line formats, the installed message handler, size rollover, concurrent
 * writers, failure reporting and the local-time clock. Each test gets a fresh temporary base
 * folder and a freshly reset logger from init, and cleanup resets the logger again before the
 * folder is deleted. Results are found by walking the day folders under Log and matching file
 * bytes against patterns. Time-sensitive tests set TZ through a scoped guard and drive the
 * logger's clock from a hand-moved source, so they reach midnight and offset changes at exact
 * instants.
 */
#include "fullfilesystem.h"
#include "messageboxrecorder.h"
#include "stmsglogger.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

using STMsgLogger::st_logger;

namespace {
// A context as QT_MESSAGELOGCONTEXT fills it.
QMessageLogContext context(const char *file, int line, const char *function)
{
    // The category is fixed; only file, line and function vary between tests.
    return QMessageLogContext(file, line, function, "default");
}

// Lists every file one level below base/Log as "day/file". A missing Log folder gives an empty
// list, which the level tests read as nothing written.
QStringList logFiles(const QString &base)
{
    QStringList found;
    QDir root(base + "/Log");
    for (const QString &day : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        for (const QString &f : QDir(root.filePath(day)).entryList(QDir::Files))
            found << day + "/" + f;
    return found;
}

// Returns the whole file, or an empty array when it can't be opened, so a missing file shows up as
// a size or content mismatch.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// Milliseconds since the epoch of a UTC date and time.
qint64 utc(const QString &text)
{
    QDateTime t = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The fields are parsed as local time, then switching the spec to UTC keeps the same fields
    // and reads them as UTC. So "2024-12-31 16:00:00.000" gives the instant that Shanghai shows as
    // midnight.
    t.setTimeSpec(Qt::UTC);
    return t.toMSecsSinceEpoch();
}

// The process's time zone for the life of the object.
class TimeZone
{
public:
    explicit TimeZone(const QByteArray &zone)
        : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        // tzset makes the C library read TZ again; without it, local-time conversions would keep
        // the old zone.
        tzset();
    }
    ~TimeZone()
    {
        // Restores the earlier state exactly: the old value if there was one, otherwise no TZ at
        // all. It then calls tzset again so later tests see the restored zone.
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// A clock the test moves by hand.
struct ManualClock
{
    // Shared, so a source lambda keeps the counter alive even if the clock outlives this object.
    // Atomic, because the clock may be read from another thread.
    std::shared_ptr<std::atomic<qint64>> ms = std::make_shared<std::atomic<qint64>>(0);
    LogClock::Source source() const
    {
        // Copies the pointer, not the value, so a set() after source() is still seen by the clock.
        auto now = ms;
        return [now] { return now->load(); };
    }
    void set(qint64 value) { ms->store(value); }
};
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
    void failedWriteIsToldOnce_data();
    void failedWriteIsToldOnce();
    void stampAcrossDayAndOffsetChanges_data();
    void stampAcrossDayAndOffsetChanges();
    void stampMatchesLocalTime_data();
    void stampMatchesLocalTime();
    void recordsFollowTheDay();
    void sizeRolloverAfterMidnight();

private:
    // Created in init and deleted in cleanup, so each test writes into its own empty folder.
    QTemporaryDir *m_dir = nullptr;
};

void TstLogger::init()
{
    m_dir = new QTemporaryDir;
    // The logger is one process-wide instance, so each test starts from reset. It then points the
    // logger at its own folder, with level 3 and a size limit far above what any test writes.
    st_logger::instance().reset();
    st_logger::instance().setBaseFolder(m_dir->path());
    st_logger::instance().setLogLevel(3);
    st_logger::instance().setMaxFileSize(268435456);
}

void TstLogger::cleanup()
{
    // The logger is reset before its folder is deleted.
    st_logger::instance().reset();
    delete m_dir;
    m_dir = nullptr;
}

void TstLogger::levels_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("written");
    // Each level keeps the types at and above a threshold: 3 keeps debug; 2 drops debug and info
    // but keeps warning; 1 drops warning but keeps critical; 0 keeps only fatal.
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
    // Calls the record writer directly, not the handler, so only the level filter decides.
    st_logger::instance().writeRecord(QtMsgType(type), context("a.cpp", 1, "void f()"), "text");
    const QStringList files = logFiles(m_dir->path());
    // Any file at all counts as written, since the folder is empty before each row.
    QCOMPARE(!files.isEmpty(), written);
}

void TstLogger::settersRange()
{
    st_logger &logger = st_logger::instance();
    // Out-of-range levels such as 4 and -1 are ignored, leaving the earlier 2 in place.
    logger.setLogLevel(2);
    logger.setLogLevel(4);
    QCOMPARE(logger.logLevel(), 2);
    logger.setLogLevel(-1);
    QCOMPARE(logger.logLevel(), 2);
    // The size limit accepts 1048576 through 1073741824 inclusive. 1048575 and 1073741825 are
    // rejected, keeping the value set before.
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
    // The folder is the date as yyyy_MM_dd. The file name repeats that date through the
    // back-reference, then adds the time to the second and the process id in parentheses.
    const QRegularExpression name(QString(R"(^(\d{4}_\d\d_\d\d)/\1_\d\d_\d\d_\d\d_Orvix\(%1\)\.log$)")
                                      .arg(QCoreApplication::applicationPid()));
    QVERIFY2(name.match(files.first()).hasMatch(), qPrintable(files.first()));

    const QByteArray bytes = readAll(m_dir->path() + "/Log/" + files.first());
    // A record is two lines. The first holds the stamp, a tab, the padded type label, a tab and
    // the text, with UTF-8 text kept intact. The second holds eleven tabs, the From label, a tab
    // and line:function.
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

    // Either kind of path separator is stripped to the base name. A member function shows only its
    // own name, without class, return type or parameters.
    QTest::newRow("member, unix path") << int(QtDebugMsg) << QByteArray("/src/app/a.cpp")
                                       << QByteArray("void CenterWindow::init(int)")
                                       << "[a.cpp]->[init](7)\tDebug   : hello";
    // A free function keeps its return type before the name, but its parameters are dropped.
    QTest::newRow("free function keeps return type")
        << int(QtWarningMsg) << QByteArray("C:\\src\\main.cpp") << QByteArray("int main(int, char**)")
        << "[main.cpp]->[int main](7)\tWarning : hello";
    QTest::newRow("namespace function") << int(QtInfoMsg) << QByteArray("b.cpp")
                                        << QByteArray("bool VortanHelper::pingHost(const QString&, int)")
                                        << "[b.cpp]->[pingHost](7)\tInfo    : hello";
    // Type labels are padded to eight characters so the colons line up; Critical fills all eight.
    QTest::newRow("critical") << int(QtCriticalMsg) << QByteArray("c.cpp") << QByteArray("f()")
                              << "[c.cpp]->[f](7)\tCritical: hello";
    // A null file or function gives empty brackets.
    QTest::newRow("no context") << int(QtDebugMsg) << QByteArray() << QByteArray()
                                << "[]->[](7)\tDebug   : hello";
}

void TstLogger::composedLine()
{
    QFETCH(int, type);
    QFETCH(QByteArray, file);
    QFETCH(QByteArray, function);
    QFETCH(QString, line);
    // Empty columns become null pointers, the state a context has when no file or function was
    // recorded.
    const QMessageLogContext ctx(file.isEmpty() ? nullptr : file.constData(), 7,
                                 function.isEmpty() ? nullptr : function.constData(), "default");
    QCOMPARE(composeMessageLine(QtMsgType(type), ctx, "hello"), line);
}

void TstLogger::handlerEndToEnd()
{
    // Install and remove bracket the message, so only this one record goes through the handler.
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
    // Each big record is 614400 characters. The first stays below the 1048576 limit; the second
    // takes the file to 1228800 and past it.
    const QString big(600 * 1024, QLatin1Char('x'));
    const auto ctx = context("r.cpp", 1, "void r()");
    logger.writeRecord(QtWarningMsg, ctx, "first " + big);
    // Taken before the change and only checked to be non-empty, since the next file may carry the
    // same name.
    const QString firstFile = logger.fileName();
    logger.writeRecord(QtWarningMsg, ctx, "second " + big); // reaches the limit: file changes
    logger.writeRecord(QtWarningMsg, ctx, "third");
    // Both records before the change survive even when the change happens
    // within the same second (same name).
    QString all;
    // All files are joined, so the checks hold whether the third record lands in a new file or in
    // the same name reopened.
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
    // The worker and the main thread each write 200 warnings through the handler at the same time.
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
    // 400 records of two lines each give 800 non-empty lines. A torn or interleaved record would
    // break the pairing checked below.
    QCOMPARE(lines.size(), 800);
    for (int i = 0; i < lines.size(); i += 2) {
        QVERIFY(lines[i].contains("\tWarning :\t"));
        QVERIFY(lines[i + 1].startsWith("\t\t\t\t\t\t\t\t\t\t\tFrom    :\t"));
    }
    // The last message from each writer shows that neither stream was cut short.
    QVERIFY(text.contains(": worker 199\n"));
    QVERIFY(text.contains(": gui 199\n"));
}

void TstLogger::unwritableFolderSilencesLogger()
{
    // "Log" is a plain file: no day folder can be made below it.
    QFile blocker(m_dir->path() + "/Log");
    // Creating Log as a plain file makes the first record's folder creation fail.
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    st_logger::instance().writeRecord(QtWarningMsg, context("a.cpp", 1, "f()"), "lost");
    // The logger left the blocking file in place.
    QVERIFY(QFileInfo(m_dir->path() + "/Log").isFile());
    QFile::remove(m_dir->path() + "/Log");
    // No further opening is tried once one failed.
    st_logger::instance().writeRecord(QtWarningMsg, context("a.cpp", 1, "f()"), "lost too");
    QVERIFY(!QFileInfo::exists(m_dir->path() + "/Log"));
}

namespace {
// A handler that is a plain function pointer can't capture, so the failure test collects through
// this global and clears it first.
QStringList g_warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &text)
{
    // Only warnings are kept, since that is how the logger's failure report is counted.
    if (type == QtWarningMsg)
        g_warnings << text;
}
} // namespace

namespace {
// The bytes of one record of the failure test: "<stamp>\tWarning :\trecord N\n"
// and its "From" line.
constexpr int kFailureRecordSize = 75;
} // namespace

void TstLogger::failedWriteIsToldOnce_data()
{
    QTest::addColumn<QString>("limit");  // "size" or "disk"
    QTest::addColumn<int>("room");       // bytes the file may take
    QTest::addColumn<int>("padding");    // characters added to every record
    QTest::addColumn<QString>("reason"); // the system's reason, as told
    // The system refuses the whole record.
    QTest::newRow("size limit at a record's end")
        << "size" << 4 * kFailureRecordSize << 0 << "File too large";
    // The system takes part of the record and refuses the rest: the write
    // that fails is the second one of the record.
    QTest::newRow("size limit inside a record")
        << "size" << 4 * kFailureRecordSize + 30 << 0 << "File too large";
    // Fifty bytes can't hold one 75-byte record, so the log must end empty.
    QTest::newRow("size limit inside the first record") << "size" << 50 << 0 << "File too large";
    // One page of room on a full file system: the second record goes out in part.
    QTest::newRow("full disk inside a record")
        << "disk" << 4096 << 3000 << "No space left on device";
}

// A write the system refuses (the file size limit, a full disk), in whole or
// after taking part of the record, is a failed write: told once, with the
// file and the system's reason, the log holds whole records only, and it
// stops there instead of retrying every record.
void TstLogger::failedWriteIsToldOnce()
{
    QFETCH(QString, limit);
    QFETCH(int, room);
    QFETCH(int, padding);
    QFETCH(QString, reason);
    QScopedPointer<FullFileSystem> full;
    // Only the disk row needs a mounted file system, and mounting needs the superuser, so others
    // skip it.
    if (limit == "disk") {
        if (::geteuid() != 0)
            QSKIP("a full file system is a mount, which needs the superuser");
        // A page-sized file copied onto the new file system and removed once
        // it is full: that page is all the room there is.
        QFile room(m_dir->filePath("room"));
        QVERIFY(room.open(QIODevice::WriteOnly));
        room.write(QByteArray(100, 'r'));
        room.close();
        full.reset(new FullFileSystem(m_dir->path()));
        // problem() gives the reason the file system could not be set up.
        QVERIFY2(full->isValid(), qPrintable(full->problem()));
        QVERIFY(QFile::remove(m_dir->filePath("room")));
    }

    g_warnings.clear();
    // Collects the message boxes shown while it lives; they are checked after the records are
    // written.
    MessageBoxRecorder boxes;
    // The earlier handler is kept and reinstalled below, so the logger's own warning reaches
    // collectWarnings during the writes.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    const auto ctx = context("w.cpp", 7, "void w()");
    const QString pad(padding, QLatin1Char('p'));
    {
        // The size limit is scoped to the loop, so the final record is written with the limit
        // lifted and still must not appear.
        QScopedPointer<FileSizeLimit> sizeLimit;
        if (limit == "size")
            sizeLimit.reset(new FileSizeLimit(rlim_t(room)));
        // Ten records: the first ones fit, a later one fails, and the rest must be dropped without
        // another report.
        for (int i = 0; i < 10; ++i)
            st_logger::instance().writeRecord(QtWarningMsg, ctx, QString("record %1").arg(i) + pad);
    }
    st_logger::instance().writeRecord(QtWarningMsg, ctx, "after the limit");
    qInstallMessageHandler(previous);
    // Pending events are delivered before counting, so a box shown through the event loop is
    // counted.
    QCoreApplication::processEvents();

    QCOMPARE(g_warnings.size(), 1);
    const QString file = st_logger::instance().fileName();
    QVERIFY2(g_warnings.first().contains(file + ": " + reason), qPrintable(g_warnings.first()));
    // The operator's box says the same.
    QCOMPARE(boxes.entries.size(), 1);
    QCOMPARE(boxes.entries.first().kind, VortanHelper::MessageKind::Error);
    QVERIFY2(boxes.entries.first().text.endsWith(file + ": " + reason),
             qPrintable(boxes.entries.first().text));
    const QStringList files = logFiles(m_dir->path());
    QCOMPARE(files.size(), 1);
    const QByteArray written = readAll(file);
    QVERIFY(written.size() <= room);
    // Whole records only: a record the system took in part is taken back.
    const int recordSize = kFailureRecordSize + padding;
    QCOMPARE(written.size() % recordSize, 0);
    QCOMPARE(written.size(), room / recordSize * recordSize);
    if (written.size() > 0)
        QVERIFY(written.contains("\trecord 0" + pad.toLatin1() + "\n"));
    // The write after the failure is dropped even though the limit is gone by then.
    QVERIFY(!written.contains("after the limit"));
}

void TstLogger::stampAcrossDayAndOffsetChanges_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("instants"); // UTC, read in this order
    QTest::addColumn<QStringList>("stamps");   // what the log shows for each
    // Shanghai keeps a fixed +8 offset. 15:59:59.999 UTC is 23:59:59.999 on the 31st, and one
    // millisecond later is midnight of the new year.
    QTest::newRow("new year, fixed offset")
        << QByteArray("Asia/Shanghai")
        << QStringList{"2024-12-31 15:59:59.999", "2024-12-31 16:00:00.000",
                       "2025-01-01 15:59:59.000"}
        << QStringList{"2024-12-31 23:59:59.999", "2025-01-01 00:00:00.000",
                       "2025-01-01 23:59:59.000"};
    // Berlin moves from +1 to +2 at 01:00 UTC, so local time jumps from 01:59:59.999 to
    // 03:00:00.000.
    QTest::newRow("summer time begins at 02:00")
        << QByteArray("Europe/Berlin")
        << QStringList{"2025-03-29 23:30:00.000", "2025-03-30 00:59:59.999",
                       "2025-03-30 01:00:00.000"}
        << QStringList{"2025-03-30 00:30:00.000", "2025-03-30 01:59:59.999",
                       "2025-03-30 03:00:00.000"};
    // At 01:00 UTC Berlin goes back from +2 to +1. The stamp falls from 02:59:59.999 to
    // 02:00:00.000 with no change of date.
    QTest::newRow("summer time ends at 03:00")
        << QByteArray("Europe/Berlin")
        << QStringList{"2025-10-26 00:59:59.999", "2025-10-26 01:00:00.000",
                       "2025-10-26 01:30:00.000"}
        << QStringList{"2025-10-26 02:59:59.999", "2025-10-26 02:00:00.000",
                       "2025-10-26 02:30:00.000"};
    // Santiago jumps from -4 to -3 at local midnight, so 23:59:59.999 on the 7th is followed by
    // 01:00 on the 8th.
    QTest::newRow("summer time begins at midnight")
        << QByteArray("America/Santiago")
        << QStringList{"2024-09-08 03:59:59.999", "2024-09-08 04:00:00.000"}
        << QStringList{"2024-09-07 23:59:59.999", "2024-09-08 01:00:00.000"};
    // Going back from -3 to -4 at local midnight returns the stamp to 23:00 on the 5th. The kept
    // date must go back too, then reach the 6th again an hour later.
    QTest::newRow("summer time ends at midnight: the day before comes back")
        << QByteArray("America/Santiago")
        << QStringList{"2025-04-06 02:59:59.999", "2025-04-06 03:00:00.000",
                       "2025-04-06 03:59:59.999", "2025-04-06 04:00:00.000"}
        << QStringList{"2025-04-05 23:59:59.999", "2025-04-05 23:00:00.000",
                       "2025-04-05 23:59:59.999", "2025-04-06 00:00:00.000"};
    // Lord Howe steps back half an hour, from +11 to +10:30, so 01:59:59.999 is followed by
    // 01:30:00.000.
    QTest::newRow("half-hour change")
        << QByteArray("Australia/Lord_Howe")
        << QStringList{"2025-04-05 14:59:59.999", "2025-04-05 15:00:00.000"}
        << QStringList{"2025-04-06 01:59:59.999", "2025-04-06 01:30:00.000"};
    // The second instant is a day earlier than the first, so the kept date must also be able to
    // move backward.
    QTest::newRow("clock set back a day")
        << QByteArray("Asia/Shanghai")
        << QStringList{"2025-01-01 16:00:00.000", "2024-12-31 15:00:00.000"}
        << QStringList{"2025-01-02 00:00:00.000", "2024-12-31 23:00:00.000"};
}

// The offset and the date are kept between records; each instant is read
// right after the one before it, so a kept value that should have changed
// shows.
void TstLogger::stampAcrossDayAndOffsetChanges()
{
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, instants);
    QFETCH(QStringList, stamps);
    TimeZone tz(zone);
    ManualClock manual;
    LogClock clock;
    clock.setSource(manual.source());
    for (int i = 0; i < instants.size(); ++i) {
        // The instants are set in row order, with one read each, so the clock meets each jump as
        // it happens.
        manual.set(utc(instants[i]));
        QCOMPARE(clock.stamp(), stamps[i]);
        // now() must agree with stamp(): its date and its milliseconds since midnight are checked
        // against the two halves of the stamp.
        const LogClock::Local local = clock.now();
        QCOMPARE(local.date.toString("yyyy-MM-dd"), stamps[i].left(10));
        QCOMPARE(QTime::fromMSecsSinceStartOfDay(local.msOfDay).toString("HH:mm:ss.zzz"),
                 stamps[i].mid(11));
    }
}

void TstLogger::stampMatchesLocalTime_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("from"); // UTC
    QTest::newRow("Berlin, spring") << QByteArray("Europe/Berlin") << "2025-03-28 20:00:00.000";
    QTest::newRow("Berlin, autumn") << QByteArray("Europe/Berlin") << "2025-10-24 20:00:00.000";
    QTest::newRow("Santiago, autumn")
        << QByteArray("America/Santiago") << "2025-04-04 20:00:00.000";
    QTest::newRow("Lord Howe, autumn")
        << QByteArray("Australia/Lord_Howe") << "2025-04-03 20:00:00.000";
    QTest::newRow("Kathmandu, leap day")
        << QByteArray("Asia/Kathmandu") << "2024-02-27 20:00:00.000";
}

// Three days in uneven steps: every stamp is the local time the system
// gives for the same instant.
void TstLogger::stampMatchesLocalTime()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, from);
    TimeZone tz(zone);
    ManualClock manual;
    LogClock clock;
    clock.setSource(manual.source());
    const qint64 start = utc(from);
    // Each step is seven minutes plus 13457 ms, 433457 ms in all, so the seconds and milliseconds
    // shift each time. It takes 598 steps to cover the three days across each row's change.
    const qint64 step = 7 * 60 * 1000 + 13457;
    for (qint64 t = start; t < start + 3 * 24 * 3600 * 1000LL; t += step) {
        manual.set(t);
        // The expected text comes from Qt's own local-time conversion under the same TZ.
        const QString expected =
            QDateTime::fromMSecsSinceEpoch(t).toString("yyyy-MM-dd HH:mm:ss.zzz");
        QCOMPARE(clock.stamp(), expected);
    }
}

// Records written through the handler carry the logger's clock in both time
// stamps; past midnight they carry the new date, in the same file.
void TstLogger::recordsFollowTheDay()
{
    TimeZone tz("Asia/Shanghai");
    ManualClock manual;
    st_logger &logger = st_logger::instance();
    // The instance's clock supplies both the record stamp and the stamp in the composed line.
    logger.clock().setSource(manual.source());
    installMessageHandler();
    // Ten milliseconds before local midnight in Shanghai, then four milliseconds after it.
    manual.set(utc("2024-12-31 15:59:59.990"));
    qWarning("before midnight");
    manual.set(utc("2024-12-31 16:00:00.004"));
    qWarning("after midnight");
    removeMessageHandler();
    // Clears the source so the instance stops reading this test's manual counter.
    logger.clock().setSource({});

    const QStringList files = logFiles(m_dir->path());
    // There is one file, named by the first record's time; crossing midnight alone does not open a
    // new file.
    QCOMPARE(files, QStringList{QString("2024_12_31/2024_12_31_23_59_59_Orvix(%1).log")
                                    .arg(QCoreApplication::applicationPid())});
    const QString text = QString::fromUtf8(readAll(m_dir->path() + "/Log/" + files.first()));
    // Each record starts with the clock's stamp, and the composed line inside it carries the same
    // stamp.
    QVERIFY2(text.startsWith("2024-12-31 23:59:59.990\tWarning :\t2024-12-31 23:59:59.990 ["),
             qPrintable(text));
    QVERIFY2(text.contains("\n2025-01-01 00:00:00.004\tWarning :\t2025-01-01 00:00:00.004 ["),
             qPrintable(text));
    QVERIFY(text.contains("Warning : after midnight\n"));
}

// A file change at the size limit after midnight opens the file in the new
// day's folder, named by the time of the change.
void TstLogger::sizeRolloverAfterMidnight()
{
    TimeZone tz("Asia/Shanghai");
    ManualClock manual;
    st_logger &logger = st_logger::instance();
    logger.clock().setSource(manual.source());
    logger.setMaxFileSize(1048576);
    const QString big(600 * 1024, QLatin1Char('x'));
    const auto ctx = context("r.cpp", 1, "void r()");
    // Two seconds before midnight in Shanghai.
    manual.set(utc("2024-12-31 15:59:58.000"));
    logger.writeRecord(QtWarningMsg, ctx, "first " + big);
    manual.set(utc("2024-12-31 16:00:01.500"));
    // Goes into the first file and takes it past the limit at 00:00:01.500 local time.
    logger.writeRecord(QtWarningMsg, ctx, "second " + big); // reaches the limit
    manual.set(utc("2024-12-31 16:00:02.000"));
    logger.writeRecord(QtWarningMsg, ctx, "third");
    logger.clock().setSource({});

    const QString pid = QString::number(QCoreApplication::applicationPid());
    // The second file sits in the new day's folder and is named to the second of the change,
    // 00_00_01, not by the third record's time.
    const QString first = "2024_12_31/2024_12_31_23_59_58_Orvix(" + pid + ").log";
    const QString second = "2025_01_01/2025_01_01_00_00_01_Orvix(" + pid + ").log";
    QCOMPARE(logFiles(m_dir->path()), (QStringList{first, second}));
    const QByteArray before = readAll(m_dir->path() + "/Log/" + first);
    QVERIFY(before.startsWith("2024-12-31 23:59:58.000\tWarning :\tfirst x"));
    QVERIFY(before.contains("\n2025-01-01 00:00:01.500\tWarning :\tsecond x"));
    // Two records of 614400 characters plus their headers reach the limit.
    QVERIFY(before.size() >= 1048576);
    // The new file holds only the third record, byte for byte.
    QCOMPARE(readAll(m_dir->path() + "/Log/" + second),
             QByteArray("2025-01-01 00:00:02.000\tWarning :\tthird\n"
                        "\t\t\t\t\t\t\t\t\t\t\tFrom    :\t1:void r()\n"));
}

QTEST_GUILESS_MAIN(TstLogger)
#include "tst_logger.moc"
