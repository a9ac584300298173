#pragma once

#include <pthread.h>

#include <atomic>

// A raw serial port prepared for binary traffic. Created only by
// uart_create, freed only by uart_destroy; belongs to one user.
struct uart_t
{
    char* path = nullptr;              // the system path as given
    int fd = -1;                       // negative when not open
    unsigned char* spare = nullptr;
    unsigned char* rxbuf = nullptr;
    int bufsize = 0;
    pthread_t thread{};
    bool threadStarted = false;        // a reader routine was hooked
    void* (*routine)(void*) = nullptr;
    std::atomic<bool> stop{false};
};

enum { UART_BUFFER_SIZE = 4176 };

// Opens the device (mapped beneath the sysroot), sets raw 8N1 at `speed` (a
// termios speed constant) with reads that return at once, and closes it
// again: the settings stay with the device and the caller opens it for its
// own I/O (uart_open). A failed open leaves a negative descriptor in the
// record; failed settings leave the device open and no buffers. Null only
// when the record cannot be allocated.
uart_t* uart_create(const char* path, int speed);

// Opens the record's device again, read-write and without becoming its
// controlling terminal; closes any descriptor the record still held.
// Returns the descriptor (negative on failure). Never retried by itself.
int uart_open(uart_t* uart);

// Starts a reader thread running `routine`; 0 on success, -1 otherwise.
int uart_thread_hook(uart_t* uart, void* (*routine)(void*));

// Stops and joins a hooked reader, closes the descriptor, frees the record.
void uart_destroy(uart_t* uart);
