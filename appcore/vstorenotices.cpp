#include "vstorenotices.h"

#include "vinfopopup.h"
#include "vparamadmin.h"

namespace vstorenotices {

const char* const kRebuiltText = "SETTINGS FILE DAMAGED\nDEFAULT SETTINGS RESTORED";
const char* const kNotSavedText = "SETTINGS COULD NOT BE SAVED";

void watch(VParamAdmin* store, VInfoPopup* popup)
{
    if (!store || !popup)
        return;
    if (store->rebuiltFromDefaults())
        popup->show(QString::fromLatin1(kRebuiltText), kShowMs);
    // Queued when the write-back ran in a worker: the pop-up is shown by
    // the GUI thread.
    QObject::connect(store, &VParamAdmin::sig_writeBackFailed, popup,
                     [popup] { popup->show(QString::fromLatin1(kNotSavedText), kShowMs); });
}

} // namespace vstorenotices
