/*
 * Starts Windows Sockets 1.1 on construction and ends it on destruction only when start-up
 * succeeded.
 */
#include "net/DealSocket.h"

#include <winsock2.h>

CDealSocket::CDealSocket() {
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) return;
    if (data.wVersion != MAKEWORD(1, 1)) {
        WSACleanup();
        return;
    }
    started_ = true;
}

CDealSocket::~CDealSocket() {
    if (started_) WSACleanup();
}
