#include "vradio.h"

#include "kr530params.h"
#include "vparamadmin.h"

#include <atomic>

namespace kr530 {

namespace {

// Read by the device layer's threads as they come; set and cleared in the
// GUI thread.
std::atomic<vradio_t*> g_current{nullptr};

} // namespace

vradio_t* vradio_create(const char* i2cPath, int address)
{
    auto* radio = new vradio_t;
    radio->paramAdmin = createParamStore();
    radio->i2cPath = QString::fromLocal8Bit(i2cPath ? i2cPath : "");
    radio->i2cAddress = address;
    g_current.store(radio);
    return radio;
}

void vradio_destroy(vradio_t* radio)
{
    if (!radio)
        return;
    vradio_t* expected = radio;
    g_current.compare_exchange_strong(expected, nullptr);
    delete radio->paramAdmin;
    radio->paramAdmin = nullptr;
    delete radio;
}

vradio_t* vradio_current()
{
    return g_current.load();
}

} // namespace kr530
