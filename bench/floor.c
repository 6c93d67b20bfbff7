/* The floor of a whole run: start the opener with one address, the same way
   the handler does, and exit. */
#include <spawn.h>
#include <sys/types.h>

extern char **environ;

int main(void) {
    char *argv[] = {"xdg-open", "https://mail.google.com/mail/?view=cm&fs=1&to=someone@example.com",
                    0};
    pid_t pid;
    posix_spawnp(&pid, "xdg-open", 0, 0, argv, environ);
    return 0;
}
