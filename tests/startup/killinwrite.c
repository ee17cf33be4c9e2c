/* Preloaded into a program under test: the first write() to a file whose
 * name begins with $ORVIX_KILL_IN_WRITE (and, when given, whose path begins
 * with $ORVIX_KILL_IN_WRITE_BELOW) kills the process with SIGKILL before a
 * byte is written, as a crash or a power cut would stop it there. With
 * $ORVIX_KILL_IN_WRITE_AFTER set to n, the first n such writes go through
 * and the next one is killed (a file's lock is written before the file). A name
 * prefix also catches the temporary file a file is replaced through; unnamed
 * temporary files (O_TMPFILE) are refused, as on file systems without them,
 * so that every temporary file carries the name it is made for. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int isTarget(int fd)
{
    const char *name = getenv("ORVIX_KILL_IN_WRITE");
    if (!name || !*name)
        return 0;
    char link[64];
    char path[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return 0;
    path[n] = '\0';
    const char *slash = strrchr(path, '/');
    const char *base = slash ? slash + 1 : path;
    if (strncmp(base, name, strlen(name)) != 0)
        return 0;
    const char *below = getenv("ORVIX_KILL_IN_WRITE_BELOW");
    return !below || strncmp(path, below, strlen(below)) == 0;
}

ssize_t write(int fd, const void *buf, size_t count)
{
    static ssize_t (*realWrite)(int, const void *, size_t);
    static long passed;
    if (count > 0 && isTarget(fd)) {
        const char *after = getenv("ORVIX_KILL_IN_WRITE_AFTER");
        if (!after || passed++ >= atol(after))
            raise(SIGKILL);
    }
    if (!realWrite)
        realWrite = (ssize_t(*)(int, const void *, size_t))dlsym(RTLD_NEXT, "write");
    return realWrite(fd, buf, count);
}

#define REFUSE_UNNAMED(name, call)                                                                 \
    if ((flags & O_TMPFILE) == O_TMPFILE) {                                                        \
        errno = EOPNOTSUPP;                                                                        \
        return -1;                                                                                 \
    }                                                                                              \
    mode_t mode = 0;                                                                               \
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {                                   \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        mode = va_arg(args, mode_t);                                                               \
        va_end(args);                                                                              \
    }                                                                                              \
    static int (*real)();                                                                          \
    if (!real)                                                                                     \
        real = (int (*)())dlsym(RTLD_NEXT, name);                                                  \
    return call;

int open(const char *path, int flags, ...)
{
    REFUSE_UNNAMED("open", real(path, flags, mode))
}

int open64(const char *path, int flags, ...)
{
    REFUSE_UNNAMED("open64", real(path, flags, mode))
}

int openat(int dir, const char *path, int flags, ...)
{
    REFUSE_UNNAMED("openat", real(dir, path, flags, mode))
}

int openat64(int dir, const char *path, int flags, ...)
{
    REFUSE_UNNAMED("openat64", real(dir, path, flags, mode))
}
