#include "clogindialog.h"
#include "kitmessagebox.h"
#include "startup.h"

int main(int argc, char *argv[])
{
    installKitMessageBoxes();
    Startup::Steps steps;
    steps.login = [] {
        CLoginDialog login;
        return login.exec() == QDialog::Accepted;
    };
    Startup::setSteps(steps);
    return Startup::run(argc, argv);
}
