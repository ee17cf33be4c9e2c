#include "ediddata.h"

#include "publicclass.h"
#include "settingskeys.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSettings>

Q_LOGGING_CATEGORY(lcEdid, "orvix.edid")

namespace EdidData {

namespace {
constexpr int BlockSize = 128;

const char *keyOf(Folder which)
{
    return which == Folder::Import ? SettingsKeys::Main::EdidImport
                                   : SettingsKeys::Main::EdidExport;
}
} // namespace

Check check(const QByteArray &data)
{
    if (data.size() != BlockSize && data.size() != 2 * BlockSize)
        return Check::BadLength;
    for (int block = 0; block < data.size(); block += BlockSize) {
        quint8 sum = 0;
        for (int i = block; i < block + BlockSize; ++i)
            sum = quint8(sum + quint8(data.at(i)));
        if (sum != 0)
            return Check::BadChecksum;
    }
    return Check::Valid;
}

QString hexText(const QByteArray &data)
{
    QString text;
    text.reserve(data.size() * 3 + data.size() / 16);
    for (int i = 0; i < data.size(); ++i) {
        text += QStringLiteral("%1 ").arg(quint8(data.at(i)), 2, 16, QLatin1Char('0')).toUpper();
        if ((i + 1) % 16 == 0)
            text += QLatin1Char('\n');
    }
    if (text.endsWith(QLatin1Char('\n')))
        text.chop(1);
    return text;
}

QString exportName(const QString &folder, int port, const QDateTime &now)
{
    return QStringLiteral("%1%2%3.bin")
        .arg(folder, QStringLiteral("EDID%1-").arg(port),
             now.toString(QStringLiteral("yyyy-MM-dd hh-mm-ss")));
}

QString folder(Folder which)
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    return settings
        .value(QString::fromLatin1(keyOf(which)),
               QString::fromLatin1(SettingsKeys::Main::EdidPathDefault))
        .toString();
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QString() : path.left(slash + 1);
}

void rememberFolder(Folder which, const QString &path)
{
    QSettings settings(QString::fromLatin1(SettingsKeys::Main::File), QSettings::IniFormat);
    settings.setValue(QString::fromLatin1(keyOf(which)), folderOf(path));
    settings.sync();
}

ReadResult readFile(const QString &path, QByteArray *data)
{
    if (!QFileInfo::exists(path))
        return ReadResult::Missing;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::OpenFailed;
    if (file.size() <= 0)
        return ReadResult::Empty;
    *data = file.readAll();
    file.close();
    return ReadResult::Ok;
}

bool writeFile(const QString &path, const QByteArray &data)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qCWarning(lcEdid) << "EDID file cannot be opened for writing:" << path
                          << file.errorString();
        return false;
    }
    if (file.write(data) != data.size()) {
        qCWarning(lcEdid) << "EDID file write failed:" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qCWarning(lcEdid) << "EDID file commit failed:" << path << file.errorString();
        return false;
    }
    return true;
}

bool isEdidCapable(int cardType)
{
    switch (cardType) {
    case PublicClass::eCARD_TYPE_HDMI_I:
    case PublicClass::eCARD_TYPE_HDMI_O:
    case PublicClass::eCARD_TYPE_DVI_I:
    case PublicClass::eCARD_TYPE_DVI_O:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2HDMI_I:
    case PublicClass::eCARD_TYPE_HDMI_SDI_2HDMI_O:
    case PublicClass::eCARD_TYPE_HDMI_VGA_2HDMI_I:
    case PublicClass::eCARD_TYPE_HDMI_VGA_2HDMI_O:
    case PublicClass::eCARD_TYPE_HDBT_I:
    case PublicClass::eCARD_TYPE_HDBT_O:
    case PublicClass::eCARD_TYPE_HDBT_C_I:
    case PublicClass::eCARD_TYPE_HDBT_C_O:
    case PublicClass::eCARD_TYPE_4K_HDMI_I:
    case PublicClass::eCARD_TYPE_4K_HDMI_O:
    case PublicClass::eCARD_TYPE_4K_HDBT_I:
    case PublicClass::eCARD_TYPE_4K_HDBT_O:
    case PublicClass::eCARD_TYPE_DVI_C_I:
    case PublicClass::eCARD_TYPE_DVI_C_O:
        return true;
    default:
        return false;
    }
}

QString columnHeaderText()
{
    return QStringLiteral("  00   01    02   03   04    05   06    07   08    09   0A    0B   0C  "
                          " 0D   0E   0F ");
}

QString rowHeaderText()
{
    return QStringLiteral(" 00\n 10\n 20\n 30\n 40\n 50\n 60\n 70\n 80\n 90\n A0\n B0\n C0\n D0\n"
                          " E0\n F0 ");
}

} // namespace EdidData
