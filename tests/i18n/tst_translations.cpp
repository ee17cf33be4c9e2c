// Runs lupdate over the sources into a scratch catalogue and checks that each
// text it extracts (context, source text and disambiguation) has a finished
// translation in every shipped catalogue of its part: the widget kit's texts
// (src/kit) in fkit_*.ts, all others in app_*.ts. Simplified Chinese is the
// source language, so only the English and traditional-Chinese catalogues
// are checked.
#include "testprogramfolder.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

struct Message
{
    QString context;
    QString source;
    QString comment;
    bool finished = false;
    QString key() const { return context + QChar(0x1f) + source + QChar(0x1f) + comment; }
};

// All messages of a .ts file; finished means a translation that is neither
// unfinished, obsolete nor vanished and not empty (every numerus form).
QList<Message> readCatalogue(const QString &path, QString *error)
{
    QList<Message> messages;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    Message current;
    bool inMessage = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QStringRef name = xml.name();
            if (name == QLatin1String("context")) {
                context.clear();
            } else if (name == QLatin1String("name") && !inMessage) {
                context = xml.readElementText();
            } else if (name == QLatin1String("message")) {
                inMessage = true;
                current = Message();
                current.context = context;
            } else if (inMessage && name == QLatin1String("source")) {
                current.source = xml.readElementText();
            } else if (inMessage && name == QLatin1String("comment")) {
                current.comment = xml.readElementText();
            } else if (inMessage && name == QLatin1String("translation")) {
                const QString type = xml.attributes().value(QLatin1String("type")).toString();
                bool filled = true;
                bool anyForm = false;
                QString text;
                while (!(xml.isEndElement() && xml.name() == QLatin1String("translation"))
                       && !xml.atEnd()) {
                    xml.readNext();
                    if (xml.isStartElement() && xml.name() == QLatin1String("numerusform")) {
                        anyForm = true;
                        if (xml.readElementText().isEmpty())
                            filled = false;
                    } else if (xml.isCharacters()) {
                        text += xml.text();
                    }
                }
                if (!anyForm && text.trimmed().isEmpty())
                    filled = false;
                current.finished = filled && type.isEmpty();
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("message")) {
            inMessage = false;
            messages << current;
        }
    }
    if (xml.hasError())
        *error = path + QStringLiteral(": ") + xml.errorString();
    return messages;
}

// The sources of one part of the console: the kit's folder, or every other
// folder and the files directly in src.
QStringList sourceFolders(bool kit)
{
    const QDir src(TestProgramFolder::sourceDir() + QStringLiteral("/src"));
    QStringList folders;
    for (const QString &name : src.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        if ((name == QLatin1String("kit")) == kit)
            folders << src.filePath(name);
    }
    if (!kit) {
        for (const QString &name :
             src.entryList({QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files))
            folders << src.filePath(name);
    }
    return folders;
}

} // namespace

class TstTranslations : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void everyTextTranslated_data();
    void everyTextTranslated();

private:
    QTemporaryDir m_scratch;
    QHash<bool, QList<Message>> m_extracted; // by "is the kit"
};

void TstTranslations::initTestCase()
{
    QVERIFY2(!TestProgramFolder::sourceDir().isEmpty(), "ORVIX_SOURCE_DIR is not set");
    QVERIFY(m_scratch.isValid());
    for (bool kit : {false, true}) {
        const QString ts = m_scratch.filePath(kit ? QStringLiteral("kit.ts") : QStringLiteral("app.ts"));
        QStringList arguments{QStringLiteral("-silent"), QStringLiteral("-locations"),
                              QStringLiteral("none")};
        const QStringList folders = sourceFolders(kit);
        QVERIFY(!folders.isEmpty());
        arguments << folders << QStringLiteral("-ts") << ts;
        QProcess lupdate;
        lupdate.start(QStringLiteral(ORVIX_LUPDATE), arguments);
        QVERIFY2(lupdate.waitForFinished(60000), qPrintable(lupdate.errorString()));
        QVERIFY2(lupdate.exitStatus() == QProcess::NormalExit && lupdate.exitCode() == 0,
                 lupdate.readAllStandardError().constData());
        QString error;
        m_extracted[kit] = readCatalogue(ts, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!m_extracted[kit].isEmpty());
    }
}

void TstTranslations::everyTextTranslated_data()
{
    QTest::addColumn<QString>("catalogue");
    QTest::addColumn<bool>("kit");
    QTest::newRow("app English") << "app_en_US.ts" << false;
    QTest::newRow("app traditional Chinese") << "app_zh_TW.ts" << false;
    QTest::newRow("kit English") << "fkit_en.ts" << true;
    QTest::newRow("kit traditional Chinese") << "fkit_zh_tw.ts" << true;
}

void TstTranslations::everyTextTranslated()
{
    QFETCH(QString, catalogue);
    QFETCH(bool, kit);
    QString error;
    const QList<Message> shipped = readCatalogue(
        TestProgramFolder::sourceDir() + QStringLiteral("/resources/translations/") + catalogue,
        &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QHash<QString, bool> finished;
    for (const Message &m : shipped)
        finished[m.key()] = finished.value(m.key()) || m.finished;

    QStringList missing;
    for (const Message &m : m_extracted.value(kit)) {
        if (!finished.value(m.key())) {
            QString line = QStringLiteral("  %1: \"%2\"").arg(m.context, m.source);
            if (!m.comment.isEmpty())
                line += QStringLiteral(" (%1)").arg(m.comment);
            line += finished.contains(m.key()) ? QStringLiteral(" - not finished")
                                               : QStringLiteral(" - missing");
            missing << line;
        }
    }
    QVERIFY2(missing.isEmpty(),
             qPrintable(QStringLiteral("%1 text(s) without a finished translation in %2 "
                                       "(run scripts/update-translations, then translate):\n%3")
                            .arg(missing.size())
                            .arg(catalogue, missing.join(QLatin1Char('\n')))));
}

QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
