#pragma once

#include <QString>
#include <QtGlobal>

// The store's other record types, so that one include of the store brings
// them all: twin filters, tuner networks and the band plan.
#include "vatunetwork.h"
#include "vbandplan.h"
#include "vtwinfilter.h"

// One VFO setting. The field names are the item names of the groups "vfoa"
// and "vfob"; channel and band-stack rows keep only the first five.
struct vparam_vfo_t
{
    qint32 freq = 0;       // Hz
    qint32 mode = 0;       // 0 LSB .. 9 WFM
    qint32 agc = 0;        // 0 OFF .. 3 AUTO
    qint32 att = 0;
    qint32 pre = 0;
    qint32 sql = 0;
    qint32 sql_wfm = 0;
    qint32 rfg = 0;

    bool operator==(const vparam_vfo_t& o) const
    {
        return freq == o.freq && mode == o.mode && agc == o.agc && att == o.att && pre == o.pre && sql == o.sql
            && sql_wfm == o.sql_wfm && rfg == o.rfg;
    }
    bool operator!=(const vparam_vfo_t& o) const { return !(*this == o); }
};

// One memory channel or band-stack slot.
struct vparam_memo_t
{
    vparam_vfo_t vfoa;
    vparam_vfo_t vfob;
    QString chtag;        // the channel's name as typed; empty for a band-stack slot
    QString flags;        // channel: "", "home" or "star"; slot: the four values below as INI text
    qint32 valid = 0;     // 1 when read completely or built by the store
    qint32 sqlthr = 0;    // band-stack only
    qint32 sqlthr_fm = 0;
    qint32 fftref = 0;
    qint32 wfref = 0;
};

// One receiver's VFO pair in the work-parameter file.
struct vparam_bsitem_t
{
    vparam_vfo_t vfoa;
    vparam_vfo_t vfob;
    quint32 valid = 0;    // 1 when the file held the pair
};

namespace vnnamespace {
using ::vparam_bsitem_t;
using ::vparam_memo_t;
using ::vparam_vfo_t;
}
