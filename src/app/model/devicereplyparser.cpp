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
#include <QRegularExpression>
#include <QSettings>

namespace {
// "AV:3->7": the input, the arrow, the output; blanks and a closing point
// allowed.
const QRegularExpression &switchReportForm()
{
    static const QRegularExpression form(
        QStringLiteral("^(?:AV|A|V):\\s*(\\d+)\\s*->\\s*(\\d+)\\s*\\.?$"));
    return form;
}

// "1V 3 4 5": the input directly followed by A, V or AV, then the outputs
// that show it, apart by blanks or commas, and at most a closing point. Read
// by hand: a status list of the largest model is long, and the form is one
// pass.
bool isStatusListForm(const QString &line)
{
    const int n = line.size();
    int i = 0;
    auto digits = [&] {
        const int from = i;
        while (i < n && line.at(i) >= QLatin1Char('0') && line.at(i) <= QLatin1Char('9'))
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

// The reports found by their words sit at the end of their line: whatever
// comes before them (line noise, the cut end of an earlier line) is not part
// of the report and lends it no number. Each takes its number from its own
// form, blanks and a closing point allowed; a line that only holds the words
// inside other text reports nothing.

// "Out3 Closed.": the output is the number directly before "Closed.".
const QRegularExpression &closedOneForm()
{
    static const QRegularExpression form(QStringLiteral("(\\d+)\\s*Closed\\s*\\.$"));
    return form;
}

// "All Closed.", or "Closed." in a line without any number: every output.
// A line with a number elsewhere ("Output 3 is Closed.") is neither form:
// taking it for all outputs would close what the matrix still shows.
bool isAllClosedForm(const QString &line)
{
    static const QRegularExpression all(QStringLiteral("All\\s*Closed\\s*\\.$"));
    static const QRegularExpression bare(QStringLiteral("^\\D*(?<![A-Za-z])Closed\\s*\\.$"));
    return all.match(line).hasMatch() || bare.match(line).hasMatch();
}

// "Recall scene 4.", "Recall From F1": the scene is the one number after the
// word; a recall the matrix words without a scene ("Recall done.") names
// none.
const QRegularExpression &recallForm()
{
    static const QRegularExpression form(QStringLiteral("Recall(?![A-Za-z])\\D*?(\\d+)?\\D*$"));
    return form;
}

// "2 To All.": the input is the number directly before "To All"; "To All."
// with no number before it names none.
const QRegularExpression &toAllForm()
{
    static const QRegularExpression form(QStringLiteral("(?:(\\d+)|(?<!\\d))\\s*To All\\s*\\.?$"));
    return form;
}

// A report found by its words, and the number its form carries (0 when it
// carries none; a number too long to read is 0 as well and names no port).
struct WordReport
{
    DeviceReplyParser::Kind kind = DeviceReplyParser::Kind::None;
    bool hasNumber = false;
    qint64 number = 0;
};

WordReport numbered(DeviceReplyParser::Kind kind, const QRegularExpressionMatch &match)
{
    WordReport report;
    report.kind = kind;
    report.hasNumber = match.capturedStart(1) >= 0;
    report.number = report.hasNumber ? match.captured(1).toLongLong() : 0;
    return report;
}

WordReport closedReport(const QString &line)
{
    const QRegularExpressionMatch one = closedOneForm().match(line);
    if (one.hasMatch())
        return numbered(DeviceReplyParser::Kind::Closed, one);
    WordReport report;
    if (isAllClosedForm(line))
        report.kind = DeviceReplyParser::Kind::Closed;
    return report;
}

WordReport wordReport(const QString &line, DeviceReplyParser::Kind kind)
{
    const QRegularExpression &form =
        kind == DeviceReplyParser::Kind::Recall ? recallForm() : toAllForm();
    const QRegularExpressionMatch match = form.match(line);
    return match.hasMatch() ? numbered(kind, match) : WordReport();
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
    const QString line = text.trimmed();
    if (closedReport(line).kind == Kind::Closed)
        return Kind::Closed;
    // The form begins with A or V: other lines skip the expression.
    if ((line.startsWith(QLatin1Char('A')) || line.startsWith(QLatin1Char('V'))) &&
        switchReportForm().match(line).hasMatch())
        return Kind::Switch;
    if (wordReport(line, Kind::Recall).kind == Kind::Recall)
        return Kind::Recall;
    if (wordReport(line, Kind::ToAll).kind == Kind::ToAll)
        return Kind::ToAll;
    if (line.contains(QLatin1String("All Through.")))
        return Kind::AllThrough;
    if (line.contains(QLatin1String("Open.")))
        return Kind::Open;
    if (line.contains(QLatin1String("Factory Default")))
        return Kind::FactoryDefault;
    if (isStatusListForm(line))
        return Kind::StatusList;
    return Kind::None;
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
// The output a "Closed" report names (0: every output).
bool closedNames(const QString &line, const QList<int> &outputs, bool everyOutput)
{
    const WordReport report = closedReport(line);
    if (report.kind != DeviceReplyParser::Kind::Closed)
        return false;
    if (!report.hasNumber)
        return everyOutput;
    return outputs.contains(int(qBound<qint64>(0, report.number, 1 << 20)));
}
} // namespace

LinkAnswerForm DeviceReplyParser::switchAnswer(int input, const QList<int> &outputs)
{
    return LinkAnswerForm::lineOf([input, outputs](const QByteArray &bytes) {
        const QString line = CCHelper::replyText(bytes).trimmed();
        switch (kindOf(line)) {
        case Kind::Switch: {
            const QRegularExpressionMatch report = switchReportForm().match(line);
            return report.captured(1).toLongLong() == input &&
                   outputs.contains(int(qBound<qint64>(0, report.captured(2).toLongLong(), 1 << 20)));
        }
        case Kind::Closed:
            return closedNames(line, outputs, false);
        default:
            return false;
        }
    });
}

LinkAnswerForm DeviceReplyParser::closeAnswer(const QList<int> &outputs)
{
    return LinkAnswerForm::lineOf([outputs](const QByteArray &bytes) {
        const QString line = CCHelper::replyText(bytes).trimmed();
        return kindOf(line) == Kind::Closed && closedNames(line, outputs, true);
    });
}

LinkAnswerForm DeviceReplyParser::toAllAnswer(int input)
{
    return LinkAnswerForm::lineOf([input](const QByteArray &bytes) {
        const QString line = CCHelper::replyText(bytes).trimmed();
        if (kindOf(line) != Kind::ToAll)
            return false;
        const WordReport report = wordReport(line, Kind::ToAll);
        return report.hasNumber && report.number == input;
    });
}

LinkAnswerForm DeviceReplyParser::allClosedAnswer()
{
    return LinkAnswerForm::lineOf([](const QByteArray &bytes) {
        const QString line = CCHelper::replyText(bytes).trimmed();
        return kindOf(line) == Kind::Closed && !closedReport(line).hasNumber;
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
    const Kind kind = kindOf(line);

    if (kind == Kind::Closed) {
        const WordReport report = closedReport(line);
        if (!report.hasNumber) {
            m_model.updateRoutes(1, 0, 0);
            refresh();
            qDebug() << "所有输出端口"
                     << "已关闭";
        } else {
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
        const QRegularExpressionMatch report = switchReportForm().match(line);
        // Read wide: a device's number may be anything a line can hold, and
        // only port numbers of this matrix take part in any arithmetic (an
        // overlong number reads as 0).
        const qint64 input = report.captured(1).toLongLong();
        const qint64 output = report.captured(2).toLongLong();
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
        const WordReport report = wordReport(line, Kind::Recall);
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
        const WordReport report = wordReport(line, Kind::ToAll);
        if (isPort(report.number)) {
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
        // One refresh for the whole line: a status list may be long.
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
