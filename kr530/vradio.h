#pragma once

#include <QString>

class VParamAdmin;

// The older model's device layer: one device record that owns the program's
// parameter store and (as the layer grows) the register block sent to the
// baseband board, the frame reader and the input thread. Procedural: the
// functions work on the one current record.
namespace kr530 {

struct vradio_t
{
    float sampleRate = 100000.0f;   // Hz, rate of the IQ samples in the frames
    QString i2cPath;                // the baseband's register device
    int i2cAddress = 0;
    // Owned: created by vradio_create, deleted by vradio_destroy. The window
    // and every panel reach the store through the record.
    VParamAdmin* paramAdmin = nullptr;
};

// Creates the record and its store (which opens the database and loads the
// older table) and makes it the current record.
vradio_t* vradio_create(const char* i2cPath, int address);
// Deletes the store and the record; the current record becomes null.
// Whatever else uses the store must have stopped before.
void vradio_destroy(vradio_t* radio);
// The current record, or null.
vradio_t* vradio_current();

} // namespace kr530
