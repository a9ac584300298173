// The CAT server's frame parsers (one a port) and its whole command
// dispatch, for both radios' profiles, each against its own parameter store
// in a temporary sysroot. Every complete frame must be answered by exactly
// one well-formed reply (FE FE, the controller, A4, a body without FD, FD),
// and every item of the store must stay within its limits, the front VFO's
// frequency within the radio's range. An echoing radio writes back exactly
// what each port read, and the echo is never taken for a reply.
#include "civdevice.h"
#include "fuzzenv.h"
#include "kr530storeprofile.h"
#include "vparamadmin.h"

#include <QByteArray>
#include <QMap>

#include <memory>

using vnnamespace::vparam_item_t;

namespace {

const char* const kGroups[] = {"vfoa", "vfob", "wparam"};

struct Store
{
    std::unique_ptr<VParamAdmin> admin;
    QMap<QString, VParamAdmin::ItemMap> initial;
};

void keepInitial(Store& st)
{
    for (const char* g : kGroups)
        st.initial.insert(QLatin1String(g), st.admin->items(QLatin1String(g)));
}

// The store of the newer radio, or (kr530) of the older one on its own table.
Store& store(bool kr530)
{
    static Store newer = [] {
        Store st;
        const QString root = fuzzenv::setUp();
        st.admin.reset(new VParamAdmin(root + QStringLiteral("/app/vparam.db"), VParamAdmin::defaultTablePath()));
        keepInitial(st);
        return st;
    }();
    static Store older = [] {
        Store st;
        const QString root = fuzzenv::setUp();
        st.admin.reset(kr530::createParamStore(root + QStringLiteral("/app/vparam-kr530.db")));
        st.admin->txPowerMax = 5.0f;
        keepInitial(st);
        return st;
    }();
    return kr530 ? older : newer;
}

bool within(const vparam_item_t& item)
{
    if (!item.value.isValid())
        return true;
    if (item.min.isValid() && vnnamespace::vCompare(item.value, item.min) < 0)
        return false;
    if (item.max.isValid() && vnnamespace::vCompare(item.value, item.max) > 0)
        return false;
    return true;
}

// Complete frames in `in` by the parser's own rules (two FE, at most 127
// bytes collected, FD closes), counted independently of the server.
int completeFrames(const QByteArray& in)
{
    int state = 0;
    int length = 0;
    int frames = 0;
    for (const char c : in) {
        const uint8_t b = uint8_t(c);
        if (state < 2) {
            if (b == 0xFE)
                ++state;
            continue;
        }
        if (b == 0xFD) {
            ++frames;
            state = 0;
            length = 0;
        } else if (++length >= CivDevice::FrameLimit) {
            state = 0;
            length = 0;
        }
    }
    return frames;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A first byte from 0x40 to 0x5F chooses the older radio; its low five
    // bits are then the chunk size as below (0: the rest whole).
    const int lead = size > 0 ? data[0] : 0;
    const bool kr530 = lead >= 0x40 && lead <= 0x5F;
    Store& s = store(kr530);
    VParamAdmin& admin = *s.admin;
    // Every input starts from the same store, so a crash reproduces alone:
    // what the last one changed is put back (both maps are ordered by name).
    for (auto g = s.initial.constBegin(); g != s.initial.constEnd(); ++g) {
        const VParamAdmin::ItemMap now = admin.items(g.key());
        auto n = now.constBegin();
        for (auto i = g.value().constBegin(); i != g.value().constEnd(); ++i) {
            while (n != now.constEnd() && n.key() < i.key())
                ++n;
            if (n == now.constEnd() || n.key() != i.key() || !vnnamespace::vEqual(n.value().value, i.value().value))
                admin.setParamItem(g.key(), i.key(), i.value().value);
        }
    }
    admin.setTwinFilterGroupIndex(0);

    const QByteArray in(reinterpret_cast<const char*>(data), int(qMin<size_t>(size, CivDevice::RxBufferLimit)));
    CivDevice dev(kr530 ? CivProfile::kr530() : CivProfile::kr570());
    dev.setParams(&admin, QString(), 14);
    // A first byte from 1 to 31 deals the rest out to the two ports in
    // chunks of its size; any other input goes to the serial port whole.
    // Each port parses its own bytes, so the replies are the complete frames
    // of each port's share.
    const int first = in.isEmpty() ? 0 : uint8_t(in.at(0));
    const int chunk = kr530 ? first & 0x1F : first >= 1 && first <= 31 ? first : 0;
    const QByteArray body = chunk || kr530 ? in.mid(1) : in;
    QByteArray share[CivDevice::PortCount];
    QByteArray echoed[CivDevice::PortCount];
    QByteArray out;
    if (chunk == 0) {
        share[CivDevice::SerialPort] = body;
        out = dev.processInput(body, CivDevice::SerialPort, &echoed[CivDevice::SerialPort]);
    } else {
        for (int pos = 0, k = 0; pos < body.size(); pos += chunk, k ^= 1) {
            const QByteArray piece = body.mid(pos, chunk);
            share[k] += piece;
            out += dev.processInput(piece, k ? CivDevice::BluetoothPort : CivDevice::SerialPort, &echoed[k]);
        }
    }
    for (int k = 0; k < CivDevice::PortCount; ++k)
        FUZZ_CHECK(echoed[k] == (kr530 ? share[k] : QByteArray()));

    int replies = 0;
    for (int pos = 0; pos < out.size();) {
        FUZZ_CHECK(out.size() - pos >= 6);
        FUZZ_CHECK(uint8_t(out.at(pos)) == 0xFE && uint8_t(out.at(pos + 1)) == 0xFE);
        FUZZ_CHECK(uint8_t(out.at(pos + 3)) == CivDevice::RadioAddress);
        const int end = out.indexOf(char(0xFD), pos + 4);
        FUZZ_CHECK(end > pos + 4);   // a body of at least one byte
        pos = end + 1;
        ++replies;
    }
    FUZZ_CHECK(replies == completeFrames(share[0]) + completeFrames(share[1]));

    for (auto g = s.initial.constBegin(); g != s.initial.constEnd(); ++g) {
        const VParamAdmin::ItemMap now = admin.items(g.key());
        auto i = g.value().constBegin();
        for (auto n = now.constBegin(); n != now.constEnd(); ++n) {
            while (i != g.value().constEnd() && i.key() < n.key())
                ++i;
            // Items that started outside their limits are not this input's doing.
            if (i != g.value().constEnd() && i.key() == n.key() && !vnnamespace::vEqual(i.value().value, n.value().value)
                && within(i.value()))
                FUZZ_CHECK(within(n.value()));
        }
    }
    const qint64 f = admin.vfoFront(QStringLiteral("freq")).value.toLongLong();
    FUZZ_CHECK(f >= admin.freqMin.load() && f <= admin.freqMax.load());
    return 0;
}
