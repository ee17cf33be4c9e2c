#include "devicereplyparser.h"

#include "cardroutemodel.h"
#include "helpers.h"
#include "publicclass.h"
#include "settingskeys.h"
#include "vortanhelper.h"

#include <QDebug>
#include <QJsonObject>
#include <QRegExp>
#include <QSettings>

DeviceReplyParser::DeviceReplyParser(CardRouteModel &model, Hooks hooks)
    : m_model(model)
    , m_hooks(std::move(hooks))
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

void DeviceReplyParser::handle(QString line)
{
    line = line.trimmed();

    if (line.contains(QLatin1String("Closed."))) {
        const QList<int> numbers = VortanHelper::extractIntegers(line);
        if (numbers.isEmpty()) {
            m_model.updateRoutes(1, 0, 0);
            refresh();
            qDebug() << "所有输出端口" << "已关闭";
        } else {
            const int n = numbers.first();
            if (isPort(n))
                m_model.setRoute(n - 1, -2);
            refresh();
            qDebug() << "输出端口" << n << "已关闭";
        }
        return;
    }

    if (line.contains(QLatin1String("A:")) || line.contains(QLatin1String("V:")) ||
        line.contains(QLatin1String("AV:"))) {
        const QString report = line.mid(line.indexOf(QLatin1Char(':')) + 1).trimmed();
        const int arrow = report.indexOf(QLatin1String("->"));
        const int lastArrow = report.lastIndexOf(QLatin1String("->"));
        // Read wide: a device's number may be anything a line can hold, and
        // only port numbers of this matrix take part in any arithmetic.
        const qint64 input = (arrow < 0 ? report : report.left(arrow)).trimmed().toLongLong();
        const qint64 output = lastArrow < 0 ? 0 : report.mid(lastArrow + 2).trimmed().toLongLong();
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

    if (line.contains(QLatin1String("Recall"))) {
        const QList<int> numbers = VortanHelper::extractIntegers(line);
        if (numbers.isEmpty())
            return;
        const int n = numbers.first();
        if (n >= 1 && n <= 10) {
            QSettings settings(QString::fromLatin1(SettingsKeys::Client::File),
                               QSettings::IniFormat);
            settings.setValue(QLatin1String(SettingsKeys::Client::CurrentScene), n);
        }
        if (m_hooks.queryIOStatus)
            m_hooks.queryIOStatus();
        qDebug() << "已调用场景" << n;
        return;
    }

    if (line.contains(QLatin1String("To All"))) {
        const QList<int> numbers = VortanHelper::extractIntegers(line);
        if (!numbers.isEmpty() && isPort(numbers.first())) {
            m_model.updateRoutes(2, numbers.first(), 0);
            refresh();
        }
        return;
    }

    if (line.contains(QLatin1String("All Through."))) {
        m_model.updateRoutes(3, 0, 0);
        refresh();
        return;
    }

    if (line.contains(QLatin1String("Open."))) {
        if (m_hooks.queryIOStatus)
            m_hooks.queryIOStatus();
        return;
    }

    if (line.contains(QLatin1String("Factory Default"))) {
        m_model.updateRoutes(3, 0, 0);
        refresh();
        qDebug() << "设备已恢复出厂设置";
        return;
    }

    // A status list: an input followed by the outputs that show it. The class
    // [A\AV\V] is QRegExp's spelling of [AV].
    static const QRegExp statusList(QStringLiteral("(\\d+[A\\AV\\V])"));
    if (statusList.indexIn(line) >= 0) {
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
