/* bqw-noop: a GUI program that does nothing, the peer of the settings
 * window's check at logon in bench/check_at_logon.sh. */

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR line, int show) {
    (void)instance;
    (void)previous;
    (void)line;
    (void)show;
    return 0;
}
