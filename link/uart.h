#pragma once

#include <pthread.h>

#include <atomic>

// A raw serial port prepared for binary traffic. Created only by
// uart_create, freed only by uart_destroy; belongs to one user.
struct uart_t
{
    char* path = nullptr;              // the system path as given
    int speed = 0;                     // termios speed constant, set again by each open
    // Negative when not open. A reader thread may open and close it while
    // other threads ask for it (a firmware upgrade borrows the port).
    std::atomic<int> fd{-1};
    unsigned char* spare = nullptr;
    unsigned char* rxbuf = nullptr;
    int bufsize = 0;
    pthread_t thread{};
    bool threadStarted = false;        // a reader routine was hooked
    void* (*routine)(void*) = nullptr;
    std::atomic<bool> stop{false};
    // Set while another user owns the port's data: the reader neither
    // reads nor keeps bytes. Release on change, acquire on read.
    std::atomic<bool> suspend{false};
};

// The newer board's read size; the older board's reader reads 8272 bytes.
enum { UART_BUFFER_SIZE = 4176 };

// Opens the device (mapped beneath the sysroot), sets raw 8N1 at `speed` (a
// termios speed constant) with reads that return at once, allocates the two
// buffers of `bufferSize` bytes (the read size), and closes the device
// again: the settings stay with the device and the caller opens it for its
// own I/O (uart_open). A failed open leaves a negative descriptor in the
// record; failed settings leave the device open and no buffers. Null only
// when the record cannot be allocated.
uart_t* uart_create(const char* path, int speed, int bufferSize = UART_BUFFER_SIZE);

// Opens the record's device again, read-write and without becoming its
// controlling terminal, and sets it raw as uart_create does (a device that
// came back at the path is a new line with settings of its own); closes any
// descriptor the record still held. Returns the descriptor (negative on
// failure, the settings' included). Never retried by itself.
int uart_open(uart_t* uart);

// Starts a reader thread running `routine`; 0 on success, -1 otherwise.
int uart_thread_hook(uart_t* uart, void* (*routine)(void*));

// Closes the record's descriptor unless another thread has already closed
// it (the port is closed once, whoever gets there first).
void uart_close(uart_t* uart);

// Stops and joins a hooked reader (clearing the suspend flag first), closes
// the descriptor, frees the record.
void uart_destroy(uart_t* uart);
