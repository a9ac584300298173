#pragma once

#include "uart.h"

#include <cstdint>

// What differs between the radios the CAT server answers for: the echo, the
// read size, the width of frequency fields, the mode and band-code tables,
// the level and meter scales and the commands a radio does not serve. The
// server's handlers consult it; they are the same code for every radio.
// A default-constructed profile is the KR570's.
struct CivProfile
{
    // CI-V code and data flag of a radio mode; code 0xFA: no CI-V mode.
    struct ModeCode
    {
        uint8_t code;
        uint8_t data;
    };

    static constexpr int MaxModes = 10;
    static constexpr uint8_t NoCode = 0xFA;

    // --- Ports ---
    // Every chunk read from a port is written back to that port before it is
    // parsed (the radio's interface echoes the line).
    bool echo = false;
    // Bytes one read of the serial port asks for (its buffer's size).
    int serialReadSize = UART_BUFFER_SIZE;

    // --- Frequencies ---
    // Decimal digits a frequency field carries: 10 (up to 9.99 GHz), or 8,
    // when byte 4 is always 00 (the 100 MHz and 1 GHz digits not sent).
    int frequencyDigits = 10;
    // 02: the band edges reported, in Hz.
    uint64_t bandEdgeLow = 500000;
    uint64_t bandEdgeHigh = 125000000;

    // --- Modes ---
    // Radio modes are 0 .. modeCount - 1.
    int modeCount = 10;
    // Mode number to CI-V code and data flag (26 read, 1A 01, the reverse
    // for 26 write): 0 LSB, 1 LSB-DIG, 2 USB, 3 USB-DIG, 4 CW, 5 CWR, 6 AM,
    // 7 SAM (none), 8 FM, 9 WFM.
    ModeCode modeCodes[MaxModes] = {{0x00, 0}, {0x00, 1}, {0x01, 0}, {0x01, 1}, {0x03, 0},
                                    {0x07, 0}, {0x02, 0}, {NoCode, 0}, {0x05, 0}, {0x06, 0}};
    // 04 read: mode number to CI-V code; modes past the table read 00.
    uint8_t readModeCodes[MaxModes] = {0x00, 0x00, 0x01, 0x01, 0x03, 0x07, 0x02, 0x00, 0x05, 0x00};
    // 01, 06 (and 04 with a filter byte): CI-V code 00..07 to mode number
    // (RTTY sets LSB, WFM the FM mode); codes above 07 set mode 0.
    uint8_t setModes[8] = {0, 2, 6, 4, 0, 8, 8, 5};
    // Modes whose 1A 03 filter width counts 200 Hz steps (bit per mode).
    uint32_t wideStepModes = (1u << 6) | (1u << 7) | (1u << 8);

    // --- Band stack ---
    // 1A 01: band code 0..10 (and above: the last) to the store's band index.
    uint8_t bandOfCode[11] = {0, 0, 1, 3, 7, 9, 11, 13, 15, 17, 21};

    // --- Levels (14) ---
    // CW pitch: at or below low reads 0, at or above low + span reads 255.
    int cwPitchLow = 400;
    int cwPitchSpan = 800;
    // Keyer speed: at or below low reads 0, above low + span - 1 reads 255.
    int keyerLow = 5;
    int keyerSpan = 45;
    // 0A write: false, 255 is 8 W on external power and 4 W on battery;
    // true, the level is first limited to the store's transmit-power
    // ceiling (25.5 a watt), then scaled onto "txpwr" like the other levels.
    bool powerByCeiling = false;
    // 1F: the internal microphone's gain.
    bool internalMicLevel = true;
    // A level write is announced with sig_paramUpdate.
    bool paramUpdateSignal = true;

    // --- Meters (15) ---
    // true: the store's live values through the meter curves (dBm to the
    // S scale, watts, SWR, ALC, volts); false: the values as the store holds
    // them (the S-meter's bar position, watts, SWR), ALC as 255 - ALC and
    // the supply as volts * 255 / 190.
    bool meterCurves = true;

    // --- Functions and settings ---
    bool chargingFunction = true;   // 16 60
    bool sideToneLevel = true;      // 1A 05 02 49

    // --- Transmit (1C) ---
    bool bareTransmitRead = false;  // 1C alone reads the transmit state
    bool transmitFrequency = true;  // 1C 03

    // --- Others ---
    uint8_t code1D19 = 0x62;        // 1D 19 answers this and 00
    // 25 and 26 reads answer the front VFO whatever the sub-command.
    bool selectedVfoReadsFront = false;

    // --- Log lines ---
    bool logShortFrames = true;         // "[ERR] Wrong CI-V packet" for two bytes and fewer
    bool logVfoSelection = true;        // 07 with a sub-command
    bool logSelectedFrequencySize = false;   // "25" and the size of an odd 25

    static CivProfile kr570() { return CivProfile(); }

    // The KR530: 32-bit frequencies, eight modes (7 is NFM), an echoing
    // interface, the older level scales and meters without curves.
    static CivProfile kr530()
    {
        CivProfile p;
        p.echo = true;
        p.serialReadSize = 8272;
        p.frequencyDigits = 8;
        p.bandEdgeLow = 500000;
        p.bandEdgeHigh = 30000000;
        p.modeCount = 8;
        const ModeCode codes[] = {{0x00, 0}, {0x00, 1}, {0x01, 0}, {0x01, 1},
                                  {0x03, 0}, {0x07, 0}, {0x02, 0}, {0x05, 0}};
        const uint8_t readCodes[] = {0x00, 0x00, 0x01, 0x01, 0x03, 0x07, 0x02, 0x05};
        for (int i = 0; i < MaxModes; ++i) {
            p.modeCodes[i] = i < 8 ? codes[i] : ModeCode{NoCode, 0};
            p.readModeCodes[i] = i < 8 ? readCodes[i] : 0x00;
        }
        const uint8_t setModes[] = {0, 2, 6, 4, 0, 7, 7, 5};
        for (int i = 0; i < 8; ++i)
            p.setModes[i] = setModes[i];
        p.wideStepModes = (1u << 6) | (1u << 7);
        const uint8_t bands[] = {1, 1, 3, 7, 9, 11, 13, 15, 17, 19, 21};
        for (int i = 0; i < 11; ++i)
            p.bandOfCode[i] = bands[i];
        p.cwPitchLow = 300;
        p.cwPitchSpan = 600;
        p.keyerLow = 6;
        p.keyerSpan = 42;
        p.powerByCeiling = true;
        p.internalMicLevel = false;
        p.paramUpdateSignal = false;
        p.meterCurves = false;
        p.chargingFunction = false;
        p.sideToneLevel = false;
        p.bareTransmitRead = true;
        p.transmitFrequency = false;
        p.code1D19 = 0x61;
        p.selectedVfoReadsFront = true;
        p.logShortFrames = false;
        p.logVfoSelection = false;
        p.logSelectedFrequencySize = true;
        return p;
    }
};
