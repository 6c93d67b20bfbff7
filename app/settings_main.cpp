// brindlequillworth-settings: shows and changes the web mail that mail links
// open, and whether they reach the handler.

#include "settings_cli.h"

int main(int argc, char **argv) {
    return settings_main(argc, argv, stdout, stderr);
}
