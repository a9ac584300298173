#pragma once

#include <QtGlobal>

// Selects one of the constant colour tables; any value outside 0..12 selects jet.
// The underlying type is fixed so that any stored "wf_map" value converts safely.
enum VColorMapName : int {
    ParulaMap = 0,
    HsvMap = 1,
    HotMap = 2,
    CoolMap = 3,
    SpringMap = 4,
    SummerMap = 5,
    AutumnMap = 6,
    WinterMap = 7,
    GrayMap = 8,
    CopperMap = 9,
    PinkMap = 10,
    JetMap = 11,
    ColorcubeMap = 12
};

// Level-to-colour lookup for the waterfall and the 3-D spectrogram. Every
// call is a table lookup: the constant tables are built once before first use.
class VColorMap
{
public:
    // 256 entries 0xRRGGBBFF (red in the top byte).
    using Table = quint32[256];

    static const Table parula;
    static const Table hsv;
    static const Table hot;
    static const Table cool;
    static const Table spring;
    static const Table summer;
    static const Table autumn;
    static const Table winter;
    static const Table gray;
    static const Table copper;
    static const Table pink;
    static const Table jet;
    static const Table colorcube;
    static const Table bone;

    VColorMap();

    // The object's own jet table (0x00RRGGBB) at i limited to 0..255.
    quint32 getColorJet256(int i) const;
    // Black when min equals max, else the scaled entry. A level of exactly 0
    // is black too where the look built with says so (VLook::jetZeroIsBlack).
    quint32 getColorJet256(float v, float min, float max) const;

    // 0x00RRGGBB of the selected table; the index is limited to 255.
    static quint32 colorMap(VColorMapName name, unsigned index);
    static quint32 colorMap(VColorMapName name, float v, float min, float max);

private:
    quint32 m_jet[256];
    bool m_zeroIsBlack;
};
