// Writes the user file a new installation ships with: one administrator
// "Admin" (group 0) whose password is the factory default, allowed every port
// of the largest model. The file is made by the user store itself, so it has
// exactly the layout the console writes.

#include "cusermanage.h"
#include "settingskeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextStream>

namespace {
constexpr int kPortsPerSide = 160; // the largest model, 160 x 160
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        err << "usage: orvix_make_userconfig <output file> <shipped ClientConfig.dat>\n";
        return 2;
    }
    const QString output = QFileInfo(args.at(1)).absoluteFilePath();
    // The factory password is the one the shipped client settings hold.
    const QString factory = QSettings(args.at(2), QSettings::IniFormat)
                                .value(QLatin1String(SettingsKeys::Client::UserPassword))
                                .toString();
    if (factory.isEmpty()) {
        err << "no factory password in " << args.at(2) << "\n";
        return 2;
    }

    // Build the file in an empty program folder, so neither an existing user
    // file nor a changed salt setting can creep in.
    QTemporaryDir folder;
    if (!folder.isValid() || !QDir(folder.path()).mkpath(QStringLiteral("data"))) {
        err << "cannot make a temporary program folder\n";
        return 1;
    }
    QDir::setCurrent(folder.path());

    User_Info admin;
    admin.Id = 1;
    admin.Group = 0;
    admin.setUserName(QString::fromLatin1(SettingsKeys::Client::UserNameDefault));
    admin.setPassword(factory);
    for (int port = 0; port < kPortsPerSide; ++port) {
        admin.InputRights.insert(port, true);
        admin.OutputRights.insert(port, true);
    }
    if (!CUserManage::getInstance()->add(admin)) {
        err << "cannot write the user file\n";
        return 1;
    }
    CUserManage::deleteInstance();

    QFile::remove(output);
    if (!QFile::copy(CUserManage::configFilePath(), output)) {
        err << "cannot copy the user file to " << output << "\n";
        return 1;
    }
    return 0;
}
