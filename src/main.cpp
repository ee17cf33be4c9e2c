/*
 * Prepares the process and installs the kit's hooks, then registers the startup steps and hands
 * argc and argv to Startup::run, whose result becomes the exit code.
 */
#include "clogindialog.h"
#include "decoderpanelhooks.h"
#include "kitmessagebox.h"
#include "mainwindow.h"
#include "startup.h"
#include "waitguard.h"

int main(int argc, char *argv[])
{
    // Before anything reads a password: no core file ever holds one.
    Startup::disableCoreDumps();
    Startup::ignoreFileSizeSignal();
    installKitMessageBoxes();
    installModalWaitForWidgets();
    installDecoderPanelHooks();
    Startup::Steps steps;
    // Only an accepted dialog counts as a successful login.
    steps.login = [] {
        CLoginDialog login;
        return login.exec() == QDialog::Accepted;
    };
    steps.showMainWindow = [] { MainWindow::getInstance()->show(); };
    Startup::setSteps(steps);
    return Startup::run(argc, argv);
}
