// skyturret-server: the game server's program (the HTTP path comes with its
// request stages).
#include <cstdio>

int main() {
    std::fprintf(stderr, "skyturret-server: not built yet\n");
    return 1;
}
