// Hooks through which the parameter store's core hands over to the record
// parts (band plan, twin filters, memory channels, band stacks, work-parameter
// file, ATU memory, text entries). The record parts fill these in.
#include "vparamadmin.h"

void VParamAdmin::createRecordTables()
{
}

void VParamAdmin::loadRecords()
{
}

void VParamAdmin::syncRecordsToItems()
{
}

void VParamAdmin::syncRecords(const ItemMap& vfoa, const ItemMap& vfob, const ItemMap& wparam)
{
    Q_UNUSED(vfoa)
    Q_UNUSED(vfob)
    Q_UNUSED(wparam)
}
