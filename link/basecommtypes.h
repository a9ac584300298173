#pragma once

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

// Records exchanged with the baseband board. The board and both front-panel
// boards are little-endian; the records are read and written as they lie.
static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "baseband records are little-endian");

#pragma pack(push, 1)

// One report of the baseband board (552 bytes), cut from the report stream.
struct basecomm_pack
{
    quint32 header;
    quint8 spectrum[512];      // level = byte - 150 dB
    quint32 status;            // see BasebandStatus
    quint8 rxlevel;            // dBm = -rxlevel
    quint8 fwdpower;           // 0.1 W
    quint8 swr;                // 0.1
    quint8 alc;
    quint8 voltage1;           // 0.1 V
    quint8 voltage2;           // 0.1 V
    quint8 battery;            // percent
    quint8 reserved527;
    quint8 tuner_c;
    quint8 tuner_l;
    quint8 tuner_side;         // bit 0
    quint8 reserved531;
    quint16 powerdown_count;   // seconds
    quint8 reserved534[10];
    quint32 hmic_key;          // hand-microphone key code, 0 = none
    quint32 crc;               // word-wise CRC-32 of bytes 0..547
};

// Bits of basecomm_pack::status.
namespace BasebandStatus {
enum : quint32 {
    Transmitting = 1u << 1,
    TunerDone = 1u << 2,
    ExternalPower = 1u << 3,
    Charging = 1u << 4,
    BatteryNotFound = 1u << 5,
    BatteryHighTemp = 1u << 6,
    PaHighTemp = 1u << 7,
    PowerKey = 1u << 11,
    Muted = 1u << 12,
    MutedFm = 1u << 13,
    DcInLow = 1u << 14,
    PowerFail = 1u << 15,
    BatteryLowTemp = 1u << 16,
};
}

// One VFO's part of the work image (24 bytes).
struct basecommiic_vfo_pack_t
{
    quint32 reserved;
    quint32 freq;
    quint32 att;
    quint32 pre;
    quint32 mode;
    quint32 agc;
};

// The general part of the work image (168 bytes, from offset 48).
struct basecommiic_wparam_pack_t
{
    quint32 flags;        // 48: split, transmit requests, tuner, calibration...
    quint32 vfoctl;       // 52: "vi" bits 0..7, "vm" bit 16
    quint32 rxvol;        // 56
    quint32 rfgpwr;       // 60: "rfg" 0..7, "txpwr" 8..15
    quint32 reserved64;
    quint32 atuparam;     // 68
    quint32 reserved72;
    quint32 reserved76;
    quint32 gains;        // 80
    quint32 audio;        // 84
    quint32 vox;          // 88
    quint32 nrnb;         // 92
    quint32 dnf;          // 96
    quint32 cmp;          // 100
    quint32 reserved104;
    quint32 agc;          // 108
    quint32 reserved112;
    quint32 scope;        // 116: "monilevel", "fftdec", "fft_zoom_cw"
    quint32 rx_filter;    // 120: low edge << 16 | high edge
    quint32 reserved124;
    quint32 cwdec;        // 128
    quint32 keyer;        // 132
    quint32 qsk;          // 136: "qsktime", "kr"
    quint32 rxeq;         // 140
    quint32 rxeqwfm;      // 144
    quint32 miceq;        // 148
    quint32 reserved152[3];
    quint32 bias;         // 164
    quint32 rit;          // 168
    quint32 xit;          // 172
    quint32 filter_ssb;   // 176
    quint32 filter_ssb2;  // 180
    quint32 filter_cw;    // 184
    quint32 filter_am;    // 188
    quint32 filter_nfm;   // 192
    quint32 filter_wfm;   // 196
    quint32 reserved200[4];
};

// The work-parameter image mirrored into the board's registers (216 bytes).
struct basecommiic_pack
{
    basecommiic_vfo_pack_t vfoa;
    basecommiic_vfo_pack_t vfob;
    basecommiic_wparam_pack_t wparam;
};

// The board's information block (129 bytes), texts NUL-terminated.
struct basecomm_slave_info_pack
{
    quint8 reserved;
    char hw_version[32];
    char fpga_version[32];
    char fw_version[32];
    char fw_build[32];
};

// One band's edges in the calibration block (20 bytes).
struct trx_band_edge_t
{
    qint64 low;
    qint64 high;
    qint32 txen;
};

// The board's calibration block (507 bytes); opaque apart from these fields.
struct TRX_CALIBRATE
{
    quint8 reserved0[143];
    qint16 smeter_offset;        // 143
    quint8 reserved145[135];
    quint8 fullband_tx;          // 280
    quint16 bias_drive;          // 281
    quint16 bias_final;          // 283
    trx_band_edge_t band[11];    // 285: 160m 80m 60m 40m 30m 20m 17m 15m 12m 10m 6m
    quint8 reserved505[2];
};

#pragma pack(pop)

static_assert(sizeof(basecomm_pack) == 552, "report size");
static_assert(offsetof(basecomm_pack, status) == 516, "status offset");
static_assert(offsetof(basecomm_pack, rxlevel) == 520, "meter offset");
static_assert(offsetof(basecomm_pack, powerdown_count) == 532, "countdown offset");
static_assert(offsetof(basecomm_pack, hmic_key) == 544, "hand-mic offset");
static_assert(offsetof(basecomm_pack, crc) == 548, "crc offset");
static_assert(sizeof(basecommiic_vfo_pack_t) == 24, "vfo part size");
static_assert(sizeof(basecommiic_wparam_pack_t) == 168, "general part size");
static_assert(sizeof(basecommiic_pack) == 216, "work image size");
static_assert(offsetof(basecommiic_pack, wparam) + offsetof(basecommiic_wparam_pack_t, scope) == 116, "scope word");
static_assert(offsetof(basecommiic_pack, wparam) + offsetof(basecommiic_wparam_pack_t, bias) == 164, "bias word");
static_assert(offsetof(basecommiic_pack, wparam) + offsetof(basecommiic_wparam_pack_t, filter_wfm) == 196, "filters");
static_assert(sizeof(basecomm_slave_info_pack) == 129, "information block size");
static_assert(sizeof(trx_band_edge_t) == 20, "band edge size");
static_assert(offsetof(TRX_CALIBRATE, smeter_offset) == 143, "s-meter offset");
static_assert(offsetof(TRX_CALIBRATE, fullband_tx) == 280, "full-band flag");
static_assert(offsetof(TRX_CALIBRATE, band) == 285, "band table");
static_assert(sizeof(TRX_CALIBRATE) == 507, "calibration block size");

// One queued update for the parameter link.
struct basecomiic_param_t
{
    QString key;
    QVariant value;
};

Q_DECLARE_METATYPE(basecomm_pack)
Q_DECLARE_METATYPE(basecommiic_pack)
Q_DECLARE_METATYPE(basecommiic_vfo_pack_t)
Q_DECLARE_METATYPE(basecommiic_wparam_pack_t)
