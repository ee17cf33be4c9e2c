// Runs as another account than the suite's when the suite runs as root (the
// account "nobody"), as the suite's own account otherwise.
//   datafolder_probe <program folder> <own folder> [hold]
//     locates and sets up the data folder as the console's start does and
//     prints "root=", "own=", "firstRun=", one "problem=" line per problem
//     and one "write=" line per settings-write problem of the chosen folder;
//     with "hold" it takes the single-instance lock of the located folder
//     first (setting up only when it got it), prints
//     "lock=acquired|running|failed" and holds it until stdin closes.
//   datafolder_probe --exec <program> [arguments...]
//     runs program as that account.
#include "datafolder.h"
#include "singleinstance.h"

#include <QCoreApplication>
#include <cstdio>
#include <grp.h>
#include <unistd.h>

namespace {
bool dropToOtherAccount()
{
    if (::geteuid() != 0)
        return true;
    const gid_t nogroup = 65534;
    const uid_t nobody = 65534;
    return ::setgroups(0, nullptr) == 0 && ::setgid(nogroup) == 0 && ::setuid(nobody) == 0;
}
} // namespace

int main(int argc, char *argv[])
{
    if (!dropToOtherAccount()) {
        std::perror("dropping to another account");
        return 3;
    }
    if (argc >= 3 && QByteArray(argv[1]) == "--exec") {
        ::execv(argv[2], argv + 2);
        std::perror(argv[2]);
        return 127;
    }
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    const QString program = QString::fromLocal8Bit(argv[1]);
    VortanHelper::DataFolder folder =
        VortanHelper::locateDataFolder(program, QString::fromLocal8Bit(argv[2]));
    // As the start-up does: the lock before anything is written.
    const bool hold = argc >= 4 && QByteArray(argv[3]) == "hold";
    SingleInstance instance(folder.root);
    const SingleInstance::Result result = hold ? instance.acquire() : SingleInstance::Acquired;
    if (result == SingleInstance::Acquired)
        VortanHelper::setUpDataFolder(folder, program);
    std::printf("root=%s\nown=%d\nfirstRun=%d\n", folder.root.toLocal8Bit().constData(),
                int(folder.own), int(folder.firstRun));
    for (const QString &problem : folder.problems)
        std::printf("problem=%s\n", problem.toLocal8Bit().constData());
    for (const QString &problem : VortanHelper::settingsWriteProblems(folder.root))
        std::printf("write=%s\n", problem.toLocal8Bit().constData());
    // Printing it is telling it.
    VortanHelper::dataFolderLocationTold(folder);
    if (!hold) {
        std::printf("end\n");
        return 0;
    }
    std::printf("lock=%s\n", result == SingleInstance::Acquired         ? "acquired"
                             : result == SingleInstance::AlreadyRunning ? "running"
                                                                        : "failed");
    std::fflush(stdout);
    if (result != SingleInstance::Acquired)
        return 1;
    char c;
    while (std::fread(&c, 1, 1, stdin) == 1) {
    }
    return 0;
}
