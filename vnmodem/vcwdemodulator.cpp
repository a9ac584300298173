/*
 * Forwards each call to the cw_dem functions on one record, which the constructor creates and the
 * destructor destroys.
 */
#include "vcwdemodulator.h"

VCwDemodulator::VCwDemodulator(float sample_rate, float tone)
    : m_dem(cw_dem_create(sample_rate, tone))
{
}

VCwDemodulator::~VCwDemodulator()
{
    cw_dem_destroy(m_dem);
}

void VCwDemodulator::setTone(float tone) { cw_dem_set_cwtone(m_dem, tone); }
void VCwDemodulator::process(const float* samples, uint32_t count) { cw_dem_process(m_dem, samples, count); }
void VCwDemodulator::init() { cw_dem_init(m_dem); }
int VCwDemodulator::getChar(char* out) { return cw_dem_getchar(m_dem, out); }
int VCwDemodulator::wpm() { return cw_dem_get_wpm(m_dem); }
float VCwDemodulator::rssi() { return cw_dem_get_rssi(m_dem); }
// Stores the detector's level directly, unlike cw_dem_set_threshold, which turns a setting of 50
// into 25000.
void VCwDemodulator::setThresholdLevel(unsigned level) { m_dem->threshold = level; }
float VCwDemodulator::level() { return m_dem->display_level.load(); }
