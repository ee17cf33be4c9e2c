// Takes the single-instance lock of the program folder given as argument and
// reports the outcome on stdout; stays until killed or stdin closes.
#include "singleinstance.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    SingleInstance instance(QString::fromLocal8Bit(argv[1]));
    const SingleInstance::Result result = instance.acquire();
    std::printf("%s\n", result == SingleInstance::Acquired         ? "acquired"
                        : result == SingleInstance::AlreadyRunning ? "running"
                                                                   : "failed");
    if (result == SingleInstance::Failed)
        std::fprintf(stderr, "%s\n", instance.errorString().toLocal8Bit().constData());
    std::fflush(stdout);
    if (result != SingleInstance::Acquired)
        return 1;
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
}
