#include "ediddata.h"
#include "settingswrite.h"

#include "publicclass.h"
#include "settingskeys.h"

#include <QDir>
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

Check checkRead(const QByteArray &data)
{
    if (data.size() >= BlockSize && BlockSize * (1 + quint8(data.at(126))) > data.size())
        return Check::BadLength;
    return check(data);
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
    const QString stored = settings
                               .value(QString::fromLatin1(keyOf(which)),
                                      QString::fromLatin1(SettingsKeys::Main::EdidPathDefault))
                               .toString();
    // A folder that is not there (the default names a desktop of another
    // system) would leave the file dialog anywhere: start at home instead.
    if (!stored.isEmpty() && !QFileInfo(stored).isDir())
        return QDir::homePath() + QLatin1Char('/');
    return stored;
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
    VortanHelper::commitSettings(settings);
}

ReadResult readFile(const QString &path, QByteArray *data)
{
    const QFileInfo info(path);
    if (!info.exists())
        return ReadResult::Missing;
    // A pipe or device would block the window on open or never end; only a
    // regular file can hold an EDID.
    if (!info.isFile())
        return ReadResult::NotRegular;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return ReadResult::OpenFailed;
    const qint64 size = file.size();
    if (size <= 0)
        return ReadResult::Empty;
    // The length is judged before anything is read: a huge file is never
    // loaded. One byte more than an EDID shows a file that grew meanwhile.
    if (size != BlockSize && size != 2 * BlockSize)
        return ReadResult::BadLength;
    *data = file.read(2 * BlockSize + 1);
    file.close();
    if (data->size() != size) {
        data->clear();
        return ReadResult::BadLength;
    }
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
    // The explicit flush matters: QSaveFile::commit() alone does not notice a
    // failure while its buffer is written out (a full disk) and would replace
    // the file with a short one.
    if (file.write(data) != data.size() || !file.flush()) {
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
    // One column per byte, laid out like a line of the hex text: two digits
    // and a blank each, so that in the same fixed-pitch font every header
    // stands over its column.
    QString text;
    for (int column = 0; column < 16; ++column)
        text += QStringLiteral("%1 ").arg(column, 2, 16, QLatin1Char('0')).toUpper();
    return text;
}

QString rowHeaderText()
{
    return QStringLiteral(" 00\n 10\n 20\n 30\n 40\n 50\n 60\n 70\n 80\n 90\n A0\n B0\n C0\n D0\n"
                          " E0\n F0 ");
}

} // namespace EdidData
