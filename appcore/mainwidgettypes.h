#pragma once

#include "vparamrecords.h"
#include "vtwinfilter.h"

#include <QString>
#include <QtGlobal>

class QPushButton;

// What the main window last showed of the store: the display tick compares
// these with the store and redraws what differs. The start values are ones
// no stored value takes, so the first full tick redraws and posts them.
struct disp_item_t
{
    vparam_vfo_t front{-1, -1, -1, -1, -1, -1, -1, -1};
    vparam_vfo_t back{-1, -1, -1, -1, -1, -1, -1, -1};
    // The twin filters' passbands in Hz, as the store converts them.
    vnnamespace::vtwinfilter_fp_t filter1{300.0f, 3000.0f};
    vnnamespace::vtwinfilter_fp_t filter2{300.0f, 3000.0f};

    qint32 vi = -1;
    qint32 vm = -1;
    qint32 ch = -1;
    qint32 lock = -1;
    qint32 ts = -1;
    qint32 tx = 0;          // 1 while transmitting; the first report finds receive
    qint32 sple = -1;

    qint32 fftave = 2147483647;
    qint32 fftref = 2147483647;
    qint32 fftdec = 2147483647;
    qint32 fftpke = 2147483647;
    qint32 affftave = 2147483647;
    qint32 affftref = 2147483647;
    qint32 wfref = 2147483647;
    qint32 bllevel = -1;
    qint32 cwtone = 2147483647;

    qint32 atuStep = -1;    // antenna-tuner memory slot last posted
    qint32 atuTuning = 0;   // 1 while a tuning cycle runs

    qint32 rit = 2147483647;
    qint32 xit = 2147483647;
    qint32 fft_zoom_cw = 2147483647;
    qint32 scope_style = -1;
    qint32 wf_map = -1;
    qint32 wfmove = -1;
    qint32 scope_ygrid_style = -1;
    qint32 scope_ratio = -1;

    quint32 lineColor = 0;      // band-scope line, fill and bandwidth-marker colours
    quint32 fillColor = 0;
    quint32 markerColor = 0;

    qint32 bsline_width = 0;
    qint32 bs_cntlnen = -1;
    qint32 nre = 2147483647;
    qint32 nrthr = 2147483647;
    qint32 nbe = 2147483647;
    qint32 nbw = 2147483647;
    qint32 dnfe = 2147483647;
    qint32 km = 2147483647;
    qint32 ks = 2147483647;
    qint32 kimb = 2147483647;
    qint32 kr = 2147483647;
    qint32 wf_speed = 2147483647;
    qint32 bandscope_3d = 2147483647;
};

// One parameter mirrored to the baseband board and the value last posted.
struct remote_item_t
{
    QString key;
    qint32 last = -1;
};

// One tag button above the VFO display, the wparam item it shows and the
// value it last showed.
struct button_map_t
{
    QString key;
    QPushButton* button = nullptr;
    qint32 last = -1;
};
