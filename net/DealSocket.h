#pragma once

// Holds the Windows Sockets start-up (version 1.1) for the life of the
// process; its one instance lives beside the HTTP client.
class CDealSocket {
public:
    CDealSocket();
    virtual ~CDealSocket();
    CDealSocket(const CDealSocket&) = delete;
    CDealSocket& operator=(const CDealSocket&) = delete;

private:
    bool started_ = false;  // so exit never cleans up a start-up that did not happen
};
