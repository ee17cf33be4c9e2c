#include "devicereplyparser.h"
#include "settingswrite.h"

#include "cardroutemodel.h"
#include "cchelper.h"
#include "helpers.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "vortanhelper.h"

#include <QDebug>
#include <QJsonObject>
#include <QSettings>
#include <QVarLengthArray>

namespace {
// What a line reads as: its kind, the numbers its form carries, and whether
// it is a report of doubtful number. A number is read wide: a device's
// number may be anything a line can hold, and only port numbers of this
// matrix take part in any arithmetic (an overlong number reads as 0).
struct Reading
{
    DeviceReplyParser::Kind kind = DeviceReplyParser::Kind::None;
    bool hasNumber = false; // Closed (one output), Recall, To All
    qint64 number = 0;
    qint64 input = 0; // Switch
    qint64 output = 0;
    // The line ends in a report form with something before it that is not
    // part of the form: what came before (noise, the cut end of an earlier
    // line) may have merged into its number, or hidden the report. The
    // routing is read again instead.
    bool doubtful = false;
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The blanks of the forms: ASCII white space.
bool isBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || (u >= '\t' && u <= '\r');
}

bool isLetter(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

qint64 numberAt(const QString &line, int from, int length)
{
    return line.midRef(from, length).toLongLong();
}

// Reads a form from the end of a line towards its start. Every step looks
// at each character once: no form costs more than reading the line.
struct Tail
{
    const QString &line;
    int end; // the part not read yet is [0, end)

    bool word(QLatin1String w)
    {
        if (end < w.size() || line.midRef(end - w.size(), w.size()) != w)
            return false;
        end -= w.size();
        return true;
    }
    bool point() { return end > 0 && line.at(end - 1) == QLatin1Char('.') && (--end, true); }
    int blanks()
    {
        const int from = end;
        while (end > 0 && isBlank(line.at(end - 1)))
            --end;
        return from - end;
    }
    int digits()
    {
        const int from = end;
        while (end > 0 && isDigit(line.at(end - 1)))
            --end;
        return from - end;
    }
};

// "Out3 Closed.", "Out 3 Closed .": the output is the number directly
// before "Closed."; the number is the report's own when the device's word
// ("Out", "Output") or nothing stands before it. "All Closed.", or "Closed."
// in a line without any number: every output. A line with a number
// elsewhere ("Output 3 is Closed.") is neither form: taking it for all
// outputs would close what the matrix still shows.
bool readClosed(const QString &line, Reading &r)
{
    Tail t{line, line.size()};
    if (!t.point())
        return false;
    t.blanks();
    if (!t.word(QLatin1String("Closed")))
        return false;
    const int closed = t.end;
    t.blanks();
    const int numberEnd = t.end;
    if (t.digits() > 0) {
        r.kind = DeviceReplyParser::Kind::Closed;
        r.hasNumber = true;
        r.number = numberAt(line, t.end, numberEnd - t.end);
        Tail before{line, t.end};
        before.blanks();
        r.doubtful = t.end > 0 && !before.word(QLatin1String("Out")) &&
                     !before.word(QLatin1String("Output"));
        return true;
    }
    if (t.word(QLatin1String("All"))) {
        r.kind = DeviceReplyParser::Kind::Closed;
        return true;
    }
    if (closed > 0 && isLetter(line.at(closed - 1)))
        return false;
    for (int i = 0; i < closed; ++i) {
        if (isDigit(line.at(i)))
            return false;
    }
    r.kind = DeviceReplyParser::Kind::Closed;
    return true;
}

// "AV:3->7": "AV", "A" or "V", a colon, the input, the arrow, the output;
// blanks and a closing point allowed. A report only when the whole line has
// that form; a line that ends in it after other text is doubtful.
void readSwitch(const QString &line, Reading &r)
{
    Tail t{line, line.size()};
    t.point();
    t.blanks();
    const int outputEnd = t.end;
    if (t.digits() == 0)
        return;
    const int outputStart = t.end;
    t.blanks();
    if (!t.word(QLatin1String("->")))
        return;
    t.blanks();
    const int inputEnd = t.end;
    if (t.digits() == 0)
        return;
    const int inputStart = t.end;
    t.blanks();
    if (!t.word(QLatin1String(":")))
        return;
    if (!t.word(QLatin1String("AV")) && !t.word(QLatin1String("A")) && !t.word(QLatin1String("V")))
        return;
    if (t.end > 0) {
        r.doubtful = true;
        return;
    }
    r.kind = DeviceReplyParser::Kind::Switch;
    r.input = numberAt(line, inputStart, inputEnd - inputStart);
    r.output = numberAt(line, outputStart, outputEnd - outputStart);
}

// "Recall scene 4.", "Recall From F1": the first "Recall" (not the start of
// a longer word) after which the line holds at most one number; that number
// is the scene. A recall the matrix words without a scene ("Recall done.")
// names none. Whatever precedes the word lends it no number.
bool readRecall(const QString &line, Reading &r)
{
    static const QLatin1String word("Recall");
    int at = line.indexOf(word);
    if (at < 0)
        return false;
    // Runs of digits in the line, by where each starts.
    QVarLengthArray<int, 16> runs;
    for (int i = 0; i < line.size(); ++i) {
        if (isDigit(line.at(i)) && (i == 0 || !isDigit(line.at(i - 1))))
            runs.append(i);
    }
    int next = 0; // the first run that starts after the word
    for (; at >= 0; at = line.indexOf(word, at + 1)) {
        const int after = at + word.size();
        if (after < line.size() && isLetter(line.at(after)))
            continue;
        while (next < runs.size() && runs.at(next) < after)
            ++next;
        const int left = runs.size() - next;
        if (left > 1)
            continue;
        r.kind = DeviceReplyParser::Kind::Recall;
        if (left == 1) {
            int end = runs.at(next);
            while (end < line.size() && isDigit(line.at(end)))
                ++end;
            r.hasNumber = true;
            r.number = numberAt(line, runs.at(next), end - runs.at(next));
        }
        return true;
    }
    return false;
}

// "2 To All.": the input is the number that starts the line, directly
// before "To All". Any other text before it may have lent the number digits
// ("z1" then "2 To All." reads "z12 To All."), and "To All." without a
// number names no input: both are doubtful.
bool readToAll(const QString &line, Reading &r)
{
    Tail t{line, line.size()};
    t.point();
    t.blanks();
    if (!t.word(QLatin1String("To All")))
        return false;
    t.blanks();
    const int numberEnd = t.end;
    r.kind = DeviceReplyParser::Kind::ToAll;
    if (t.digits() > 0) {
        r.hasNumber = true;
        r.number = numberAt(line, t.end, numberEnd - t.end);
    }
    r.doubtful = !r.hasNumber || t.end > 0;
    return true;
}

// "1V 3 4 5": the input directly followed by A, V or AV, then the outputs
// that show it, apart by blanks or commas, and at most a closing point.
bool isStatusListForm(const QString &line)
{
    const int n = line.size();
    int i = 0;
    auto digits = [&] {
        const int from = i;
        while (i < n && isDigit(line.at(i)))
            ++i;
        return i > from;
    };
    auto separators = [&] {
        const int from = i;
        while (i < n && (line.at(i) == QLatin1Char(' ') || line.at(i) == QLatin1Char(',')))
            ++i;
        return i > from;
    };
    if (!digits())
        return false;
    if (line.midRef(i, 2) == QLatin1String("AV"))
        i += 2;
    else if (i < n && (line.at(i) == QLatin1Char('A') || line.at(i) == QLatin1Char('V')))
        ++i;
    else
        return false;
    separators();
    if (!digits())
        return false;
    while (separators()) {
        if (!digits())
            break;
    }
    if (i < n && line.at(i) == QLatin1Char('.'))
        ++i;
    return i == n;
}

// Whether the line ends in a status list after other text ("#k1V 3 4").
bool endsInStatusList(const QString &line)
{
    Tail t{line, line.size()};
    t.point();
    if (t.digits() == 0)
        return false;
    for (;;) {
        int separators = 0;
        while (t.end > 0 &&
               (line.at(t.end - 1) == QLatin1Char(' ') || line.at(t.end - 1) == QLatin1Char(',')))
            --t.end, ++separators;
        if (separators > 0 && t.digits() > 0)
            continue;
        if (!t.word(QLatin1String("AV")) && !t.word(QLatin1String("A")) &&
            !t.word(QLatin1String("V")))
            return false;
        return t.digits() > 0 && t.end > 0;
    }
}

// The longest line read as a report: a status list of the largest matrix
// (256 outputs, each with up to four separating blanks or commas) fits with
// room to spare. A longer line is no report; if it ends in a report's form,
// that report is doubtful.
constexpr int kMaxReportChars = 2048;

Reading readLine(const QString &line)
{
    using K = DeviceReplyParser::Kind;
    Reading r;
    if (line.size() > kMaxReportChars) {
        const Reading tail = readLine(line.right(kMaxReportChars));
        r.doubtful = tail.kind != K::None || tail.doubtful;
        return r;
    }
    if (readClosed(line, r))
        return r;
    // The form begins with A or V and ends in a digit or a point.
    readSwitch(line, r);
    if (r.kind == K::Switch)
        return r;
    const bool switchDoubt = r.doubtful;
    r.doubtful = false;
    if (readRecall(line, r) || readToAll(line, r))
        return r;
    if (line.contains(QLatin1String("All Through.")))
        r.kind = K::AllThrough;
    else if (line.contains(QLatin1String("Open.")))
        r.kind = K::Open;
    else if (line.contains(QLatin1String("Factory Default")))
        r.kind = K::FactoryDefault;
    else if (isStatusListForm(line))
        r.kind = K::StatusList;
    else
        r.doubtful = switchDoubt || endsInStatusList(line);
    return r;
}
} // namespace

DeviceReplyParser::DeviceReplyParser(CardRouteModel &model, Hooks hooks)
    : m_model(model), m_hooks(std::move(hooks))
{
}

int DeviceReplyParser::portLimit()
{
    // No model has more than 256 ports a side; a number beyond the chosen
    // model names no port of this matrix.
    const int model = VortanHelper::Device_Type;
    return model >= 1 && model < kMaxPorts ? model : kMaxPorts;
}

int DeviceReplyParser::maxReportChars()
{
    return kMaxReportChars;
}

bool DeviceReplyParser::isPort(qint64 number)
{
    return number >= 1 && number <= portLimit();
}

void DeviceReplyParser::refresh()
{
    if (m_hooks.refreshScreens)
        m_hooks.refreshScreens();
}

DeviceReplyParser::Kind DeviceReplyParser::kindOf(const QString &text)
{
    return readLine(text.trimmed()).kind;
}

bool DeviceReplyParser::isReportLine(const QByteArray &line)
{
    return isReport(CCHelper::replyText(line));
}

LinkAnswerForm DeviceReplyParser::answerOf(std::initializer_list<Kind> kinds)
{
    const QList<Kind> accepted(kinds);
    return LinkAnswerForm::lineOf([accepted](const QByteArray &line) {
        return accepted.contains(kindOf(CCHelper::replyText(line)));
    });
}

LinkAnswerForm DeviceReplyParser::statusAnswer()
{
    // Another console's switch reports may come among the status lines: they
    // are taken with it, but only the status lines proper hold it open.
    return answerOf({Kind::StatusList, Kind::Switch, Kind::Closed})
        .owning([](const QByteArray &line) {
            const Kind kind = kindOf(CCHelper::replyText(line));
            return kind == Kind::StatusList || kind == Kind::Closed;
        });
}

namespace {
// Whether a "Closed" report names one of outputs (everyOutput: or every output).
bool closedNames(const Reading &r, const QList<int> &outputs, bool everyOutput)
{
    if (r.kind != DeviceReplyParser::Kind::Closed || r.doubtful)
        return false;
    if (!r.hasNumber)
        return everyOutput;
    return outputs.contains(int(qBound<qint64>(0, r.number, 1 << 20)));
}
} // namespace

LinkAnswerForm DeviceReplyParser::switchAnswer(int input, const QList<int> &outputs)
{
    return LinkAnswerForm::lineOf([input, outputs](const QByteArray &bytes) {
        const Reading r = readLine(CCHelper::replyText(bytes).trimmed());
        if (r.kind == Kind::Switch && !r.doubtful)
            return r.input == input && outputs.contains(int(qBound<qint64>(0, r.output, 1 << 20)));
        return closedNames(r, outputs, false);
    });
}

LinkAnswerForm DeviceReplyParser::closeAnswer(const QList<int> &outputs)
{
    return LinkAnswerForm::lineOf([outputs](const QByteArray &bytes) {
        return closedNames(readLine(CCHelper::replyText(bytes).trimmed()), outputs, true);
    });
}

LinkAnswerForm DeviceReplyParser::toAllAnswer(int input)
{
    return LinkAnswerForm::lineOf([input](const QByteArray &bytes) {
        const Reading r = readLine(CCHelper::replyText(bytes).trimmed());
        return r.kind == Kind::ToAll && !r.doubtful && r.hasNumber && r.number == input;
    });
}

LinkAnswerForm DeviceReplyParser::allClosedAnswer()
{
    return LinkAnswerForm::lineOf([](const QByteArray &bytes) {
        const Reading r = readLine(CCHelper::replyText(bytes).trimmed());
        return r.kind == Kind::Closed && !r.doubtful && !r.hasNumber;
    });
}

void DeviceReplyParser::teachLink(CCHelper *link)
{
    link->setReportLineFilter(&isReportLine);
    link->setStatusRead(VortanHelper::getCMD(PublicClass::eCARD_TYPE_SYSTEM,
                                             QStringLiteral("COMMAND"), QStringLiteral("IOStatus")),
                        statusAnswer());
}

void DeviceReplyParser::storeRecalledScene(int scene)
{
    // Stored only when it changes: a burst of the same report must not
    // rewrite the settings file again and again.
    QSettings settings(QString::fromLatin1(SettingsKeys::Client::File), QSettings::IniFormat);
    const QLatin1String key(SettingsKeys::Client::CurrentScene);
    bool stored = false;
    if (settings.value(key).toInt(&stored) != scene || !stored) {
        settings.setValue(key, scene);
        VortanHelper::commitSettings(settings);
    }
}

void DeviceReplyParser::handle(QString line)
{
    line = line.trimmed();
    const Reading report = readLine(line);
    const Kind kind = report.kind;

    // A report whose number may not be its own changes no route: the
    // routing is read again, so that the screens end as the matrix is.
    if (report.doubtful) {
        qDebug("报告格式存疑，重新读取路由: %s", qPrintable(line.left(80)));
        if (m_hooks.routesInDoubt)
            m_hooks.routesInDoubt();
        else if (m_hooks.queryIOStatus)
            m_hooks.queryIOStatus();
    }

    if (kind == Kind::Closed) {
        if (!report.hasNumber) {
            m_model.updateRoutes(1, 0, 0);
            refresh();
            qDebug() << "所有输出端口"
                     << "已关闭";
        } else if (!report.doubtful) {
            const qint64 n = report.number;
            if (isPort(n))
                m_model.setRoute(int(n - 1), -2);
            refresh();
            // One line per report, and reports come in bursts: formatted
            // without a debug stream.
            qDebug("输出端口 %lld 已关闭", static_cast<long long>(n));
        }
        return;
    }

    if (kind == Kind::Switch) {
        const qint64 input = report.input;
        const qint64 output = report.output;
        const bool valid = isPort(input) && isPort(output);
        if (valid)
            m_model.setRoute(int(output - 1), int(input - 1));
        refresh();
        if (valid && m_hooks.recallPending && m_hooks.recallPending()) {
            const int type = m_model.cardInfo(int(output - 1))
                                 .value(QStringLiteral("out-card"))
                                 .toObject()
                                 .value(QStringLiteral("card_type"))
                                 .toInt();
            if (cardTypeName(type, 0).contains(QLatin1String("Preview")) &&
                m_hooks.setPreviewSource)
                m_hooks.setPreviewSource(int(input), int(output));
        }
        return;
    }

    if (kind == Kind::Recall) {
        if (!report.hasNumber)
            return;
        const qint64 n = report.number;
        if (n >= 1 && n <= 10) {
            if (m_hooks.sceneRecalled)
                m_hooks.sceneRecalled(int(n));
            else
                storeRecalledScene(int(n));
        }
        if (m_hooks.queryIOStatus)
            m_hooks.queryIOStatus();
        qDebug("已调用场景 %lld", static_cast<long long>(n));
        return;
    }

    if (kind == Kind::ToAll) {
        if (!report.doubtful && isPort(report.number)) {
            m_model.updateRoutes(2, int(report.number), 0);
            refresh();
        }
        return;
    }

    if (kind == Kind::AllThrough) {
        m_model.updateRoutes(3, 0, 0);
        refresh();
        return;
    }

    if (kind == Kind::Open) {
        if (m_hooks.queryIOStatus)
            m_hooks.queryIOStatus();
        return;
    }

    if (kind == Kind::FactoryDefault) {
        m_model.updateRoutes(3, 0, 0);
        refresh();
        qDebug() << "设备已恢复出厂设置";
        return;
    }

    // A status list: an input followed by the outputs that show it.
    if (kind == Kind::StatusList) {
        const QList<int> numbers = VortanHelper::extractIntegers(line);
        if (numbers.isEmpty())
            return;
        const int first = numbers.first();
        if (!isPort(first))
            return;
        // One refresh for the whole line.
        CardRouteModel::RouteBatch batch(m_model);
        bool changed = false;
        for (int i = 1; i < numbers.size(); ++i) {
            const int m = numbers.at(i);
            if (!isPort(m))
                continue;
            m_model.setRoute(m - 1, first - 1);
            changed = true;
        }
        if (changed)
            refresh();
    }
}
