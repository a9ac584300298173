// Memory-channel and band-stack rows as the store reads them back from its
// database: the two VFO texts, the name and the flags text (the band-stack
// slot's INI lines). The input is cut into the four columns at NUL bytes. A
// row taken as valid holds only values within their limits, and the flag
// values parsed from it too; either model's band plan places it.
#include "fuzzenv.h"
#include "kr530bandplan.h"
#include "vparamadmin.h"

#include <QList>
#include <QSqlField>
#include <QSqlRecord>

namespace {

bool vfoWithin(const vparam_vfo_t& v)
{
    return v.freq > 0 && v.freq <= VParamAdmin::PX24_FrequencyMax && v.mode >= 0 && v.mode <= 9 && v.agc >= 0
        && v.agc <= 3 && (v.att == 0 || v.att == 1) && (v.pre == 0 || v.pre == 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    const QList<QByteArray> parts = QByteArray(reinterpret_cast<const char*>(data), int(size)).split('\0');
    static const char* const columns[] = {"vfoa", "vfob", "chtag", "flags"};
    QSqlRecord row;
    for (int i = 0; i < 4; ++i) {
        row.append(QSqlField(QLatin1String(columns[i]), QVariant::String));
        row.setValue(i, i < parts.size() ? QString::fromUtf8(parts.at(i)) : QString());
    }
    vparam_memo_t memo = VParamAdmin::sqlrecordToMemoItem(row);
    if (!memo.valid)
        return 0;
    FUZZ_CHECK(vfoWithin(memo.vfoa));
    FUZZ_CHECK(vfoWithin(memo.vfob));

    // The older model takes a slot as stored: its band is one of the older
    // plan's 23 rows, and that row holds the frequency.
    static const VBandPlan olderPlan(kr530::bandPlanTable());
    const int band = olderPlan.bandIndex(memo.vfoa.freq);
    FUZZ_CHECK(band >= 0 && band < olderPlan.bandCount());
    FUZZ_CHECK(olderPlan.bandItem(band).edge.contains(memo.vfoa.freq));

    // A band-stack slot's flags.
    VParamAdmin::fromToMemoryFlags(memo, true);
    FUZZ_CHECK(memo.sqlthr >= 0 && memo.sqlthr <= 100);
    FUZZ_CHECK(memo.sqlthr_fm >= 0 && memo.sqlthr_fm <= 100);
    FUZZ_CHECK(memo.fftref >= -10 && memo.fftref <= 10);
    FUZZ_CHECK(memo.wfref >= -20 && memo.wfref <= 20);

    // What is written back reads back the same.
    vparam_memo_t again = memo;
    VParamAdmin::fromToMemoryFlags(again, false);
    VParamAdmin::fromToMemoryFlags(again, true);
    FUZZ_CHECK(again.sqlthr == memo.sqlthr && again.sqlthr_fm == memo.sqlthr_fm && again.fftref == memo.fftref
               && again.wfref == memo.wfref);
    return 0;
}
