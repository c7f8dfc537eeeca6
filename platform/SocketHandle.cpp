/*
 * Resetting the descriptor to -1 makes a second call do nothing.
 */
#include "platform/SocketHandle.h"

#include <unistd.h>

void CloseSocketHandle(int& fd)
{
    if (fd < 0)
        return;
    ::close(fd);
    fd = -1;
}
