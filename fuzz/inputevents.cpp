// Input-event records of the front panel's evdev nodes (struct input_event,
// its host size), with the hand-microphone and power-key words of the
// report, read by the worker on each model's profile in turn. The input's records go round the five nodes in turn (a last
// partial record stays with its node); the last eight bytes, when the input
// has them, are the two report words. Whatever arrives, the items the knobs
// change stay within their limits, the mode is one of the radio's and the
// volume knob's function one of its three.
#include "fuzzenv.h"
#include "kr530input.h"
#include "vparamadmin.h"
#include "vradioinputdev.h"

#include <QCoreApplication>

#include <cstring>
#include <vector>

namespace {

VParamAdmin& store()
{
    static VParamAdmin* s = [] {
        const QString root = fuzzenv::setUp();
        return new VParamAdmin(root + QStringLiteral("/app/vparam.db"), VParamAdmin::defaultTablePath());
    }();
    return *s;
}

bool within(VParamAdmin& s, const char* name)
{
    const vnnamespace::vparam_item_t item = s.paramItem(QStringLiteral("wparam"), QLatin1String(name));
    return vnnamespace::vCompare(item.value, item.min) >= 0 && vnnamespace::vCompare(item.value, item.max) <= 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    VParamAdmin& s = store();
    const QString root = fuzzenv::setUp();
    // Far fewer passes than a long press of the power key takes.
    if (size > 400 * sizeof(input_event))
        return 0;

    quint32 words[2] = {0, 0};
    size_t body = size;
    if (size >= sizeof words) {
        body = size - sizeof words;
        std::memcpy(words, data + body, sizeof words);
    }
    std::vector<uint8_t> node[VRadioInputDev::DeviceCount];
    const size_t rec = sizeof(input_event);
    for (size_t i = 0; i * rec < body; ++i) {
        const size_t n = std::min(rec, body - i * rec);
        std::vector<uint8_t>& v = node[i % VRadioInputDev::DeviceCount];
        v.insert(v.end(), data + i * rec, data + i * rec + n);
    }
    size_t passes = 1;
    static const std::vector<QString> nodePath = [&root] {
        std::vector<QString> p;
        for (int i = 0; i < VRadioInputDev::DeviceCount; ++i)
            p.push_back(root + QStringLiteral("/dev/input/event%1").arg(i));
        return p;
    }();
    for (int i = 0; i < VRadioInputDev::DeviceCount; ++i)
        passes = std::max(passes, node[i].size() / rec + 1);

    // One reader per profile for the process (its detectors are QObjects
    // that go only through the event loop); each input opens the nodes
    // afresh, which also drops any partial record of the input before. The
    // events go nowhere: only what the worker changes itself is checked.
    static VRadioInputDev* devs[] = { new VRadioInputDev(nullptr, &s, nullptr, VRadioInputProfile::standard()),
                                      new VRadioInputDev(nullptr, &s, nullptr, kr530::inputProfile()) };
    for (VRadioInputDev* dev : devs) {
        for (int i = 0; i < VRadioInputDev::DeviceCount; ++i)
            if (!fuzzenv::writeFile(nodePath[size_t(i)], node[i].data(), node[i].size()))
                fuzzenv::fail("cannot write an input node");
        dev->openDevices();
        dev->slot_inputMessageReceiver(QStringLiteral("handle_key"), QVariant(uint(words[0])));
        dev->slot_inputMessageReceiver(QStringLiteral("power_key"), QVariant(uint(words[1] & 1)));
        for (size_t p = 0; p < passes; ++p)
            dev->runPass();
        dev->closeDevices();
        FUZZ_CHECK(dev->knobFunction() >= 0 && dev->knobFunction() <= 2);
        // Every key lets go before the next input, so no press is held across
        // inputs into a long press (the power key's would switch the radio
        // off): a release of each key of either profile.
        static const std::vector<uint8_t> releases = [] {
            std::vector<uint8_t> out;
            for (const VRadioInputProfile& p : { VRadioInputProfile::standard(), kr530::inputProfile() }) {
                for (const VRadioInputProfile::Detector& d : p.detectors) {
                    input_event ev;
                    std::memset(&ev, 0, sizeof ev);
                    ev.type = EV_KEY;
                    ev.code = d.code;
                    const uint8_t* b = reinterpret_cast<const uint8_t*>(&ev);
                    out.insert(out.end(), b, b + sizeof ev);
                }
            }
            return out;
        }();
        for (int i = 0; i < VRadioInputDev::DeviceCount; ++i)
            fuzzenv::writeFile(nodePath[size_t(i)], i == 0 ? releases.data() : nullptr,
                               i == 0 ? releases.size() : 0);
        dev->slot_inputMessageReceiver(QStringLiteral("handle_key"), QVariant(0u));
        dev->slot_inputMessageReceiver(QStringLiteral("power_key"), QVariant(0u));
        dev->openDevices();
        for (size_t p = 0; p <= releases.size() / rec; ++p)
            dev->runPass();
        dev->closeDevices();
    }

    // The key events the input produced are posted to the window's router,
    // which needs the widgets' application; this process has no window and
    // no event loop, so they would pile up input after input (hundreds of
    // megabytes over a run, and the time to allocate them). Drop them.
    QCoreApplication::removePostedEvents(nullptr);

    FUZZ_CHECK(s.mode() >= 0 && s.mode() <= 9);
    for (const char* name : {"rxvol", "sqlthr", "sqlthr_fm", "rfg"})
        FUZZ_CHECK(within(s, name));
    return 0;
}
