/*
 * Turns card-type numbers into names through the enum's registered value names, and reads command
 * templates from a per-language INI file named by one of those names. getCMD builds its file name
 * with cardTypeName mode 2.
 */
#include "publicclass.h"
#include "vortanhelper.h"

#include <QDebug>
#include <QMetaEnum>
#include <QSettings>

QString cardTypeName(int type, int mode)
{
    const QMetaEnum meta = QMetaEnum::fromType<PublicClass::eCARD_TYPE>();
    const char *key = meta.valueToKey(type);
    // A number with no enum value starts as an empty name; modes 0 and 1 leave it empty, mode 2
    // still names types 11 to 18.
    QString name = key ? QString::fromLatin1(key) : QString();

    switch (mode) {
    case 0:
        if (type >= 11 && type <= 14)
            name = QStringLiteral("eCARD_TYPE_HDMI&SDI");
        else if (type >= 15 && type <= 18)
            name = QStringLiteral("eCARD_TYPE_HDMI&VGA");
        else
            name.chop(2);
        break;
    case 1:
        if (type == 11 || type == 12)
            name = QStringLiteral("eCARD_TYPE_HDMI&SDI_I");
        else if (type == 13 || type == 14)
            name = QStringLiteral("eCARD_TYPE_HDMI&SDI_O");
        else if (type == 15 || type == 16)
            name = QStringLiteral("eCARD_TYPE_HDMI&VGA_I");
        else if (type == 17 || type == 18)
            name = QStringLiteral("eCARD_TYPE_HDMI&VGA_O");
        break;
    case 2:
        // Each side of a combined card maps to its own signal kind, so types 1, 11 and 15 all end
        // up as "HDMI I" and share one template file.
        switch (type) {
        case 11:
        case 15:
            name = QStringLiteral("eCARD_TYPE_HDMI_I");
            break;
        case 12:
            name = QStringLiteral("eCARD_TYPE_SDI_I");
            break;
        case 13:
        case 17:
            name = QStringLiteral("eCARD_TYPE_HDMI_O");
            break;
        case 14:
            name = QStringLiteral("eCARD_TYPE_SDI_O");
            break;
        case 16:
            name = QStringLiteral("eCARD_TYPE_VGA_I");
            break;
        case 18:
            name = QStringLiteral("eCARD_TYPE_VGA_O");
            break;
        default:
            break;
        }
        break;
    default:
        break;
    }

    // Type 16 in mode 2: "eCARD_TYPE_VGA_I" becomes "VGA_I", then "VGA I".
    name.remove(0, 11); // "eCARD_TYPE_"
    name.replace(QLatin1Char('_'), QLatin1Char(' '));
    return name;
}

namespace VortanHelper {

bool isValidCardType(int type)
{
    return type >= 1 && type <= 161;
}

QString getCMD(int type, const QString &group, const QString &key)
{
    const QString strFileName = cardTypeName(type, 2);
    qDebug() << "strFileName = " << strFileName;
    const QString strCommandFileName =
        QStringLiteral("data/command%1/%2.ini").arg(languageIndex).arg(strFileName);
    qDebug() << "strCommandFileName = " << strCommandFileName;
    QSettings settings(strCommandFileName, QSettings::IniFormat);
    const QString strCMD =
        settings.value(QStringLiteral("%1/%2").arg(group, key), QString()).toString();
    qDebug() << "strCMD = " << strCMD << "strSecttion = " << group << "strKey = " << key;
    return strCMD;
}

} // namespace VortanHelper
