// The console's start-up as main runs it, with two differences a test can
// read: every message box is printed on stdout as "box=<kind>:<text>" (line
// breaks as "|") and answered OK, and the login prints "login" and waits
// until stdin closes, then counts as rejected. Copied into a program folder
// and run from there, like the console.
#include "messageboxhook.h"
#include "startup.h"

#include <cstdio>

int main(int argc, char *argv[])
{
    Startup::disableCoreDumps();
    Startup::ignoreFileSizeSignal();
    VortanHelper::setMessageBoxHandler(
        [](VortanHelper::MessageKind kind, const QString &text, const QString &) {
            const char *name = kind == VortanHelper::MessageKind::Error  ? "Error"
                               : kind == VortanHelper::MessageKind::Info ? "Info"
                                                                         : "Question";
            QString line = text;
            line.replace(QLatin1Char('\n'), QLatin1Char('|'));
            std::printf("box=%s:%s\n", name, line.toUtf8().constData());
            std::fflush(stdout);
            return true;
        });
    Startup::Steps steps;
    steps.login = [] {
        std::printf("login\n");
        std::fflush(stdout);
        char c;
        while (std::fread(&c, 1, 1, stdin) == 1) {
        }
        return false;
    };
    Startup::setSteps(steps);
    return Startup::run(argc, argv);
}
