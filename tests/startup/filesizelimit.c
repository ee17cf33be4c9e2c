/* filesizelimit <bytes> <program> [arguments...]
 * Runs program as a shell's "ulimit -f" would, but to the byte: the file size
 * limit set and SIGXFSZ at its default action (a signal ignored by whoever
 * started us stays ignored across exec, and a shell cannot undo that). */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s <bytes> <program> [arguments...]\n", argv[0]);
        return 2;
    }
    struct rlimit limit;
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0) {
        perror("getrlimit");
        return 2;
    }
    limit.rlim_cur = (rlim_t)strtoull(argv[1], NULL, 10);
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        perror("setrlimit");
        return 2;
    }
    signal(SIGXFSZ, SIG_DFL);
    execv(argv[2], argv + 2);
    perror(argv[2]);
    return 127;
}
