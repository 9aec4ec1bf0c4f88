// Runs a program with a limit on the size of the files it writes, the way a
// full disk looks to it: a write past the limit fails with EFBIG (SIGXFSZ
// is ignored, and stays ignored across the exec).
//
// Usage: file_size_limited <bytes> <program> [arguments...]
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: file_size_limited <bytes> <program> [arguments...]\n");
        return 127;
    }
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[1], &end, 10);
    if (!end || *end != '\0') {
        std::fprintf(stderr, "file_size_limited: not a number of bytes: %s\n", argv[1]);
        return 127;
    }
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        std::perror("file_size_limited: setrlimit");
        return 127;
    }
    execv(argv[2], argv + 2);
    std::perror("file_size_limited: exec");
    return 127;
}
