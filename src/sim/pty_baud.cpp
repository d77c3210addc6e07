// Kept apart: <asm/termbits.h> (for rates such as 256,000 that plain termios
// cannot name) clashes with <termios.h>.
#include "sim/pty_baud.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>

extern "C" int ioctl(int fd, unsigned long request, ...);

namespace kv8m {

int pty_line_baud(int fd) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return 0;
    if ((t.c_cflag & CBAUD) == BOTHER) return int(t.c_ospeed);
    // Standard rates: the kernel keeps c_ospeed filled in as well.
    if (t.c_ospeed != 0) return int(t.c_ospeed);
    switch (t.c_cflag & CBAUD) {
        case B9600: return 9600;
        case B19200: return 19200;
        case B38400: return 38400;
        case B57600: return 57600;
        case B115200: return 115200;
        case B230400: return 230400;
        case B460800: return 460800;
        default: return 0;
    }
}

}  // namespace kv8m
