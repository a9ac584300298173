/*
 * Hands the parent to QObject; the name argument is ignored.
 */
#include "vaudiorecorder.h"

VAudioRecorder::VAudioRecorder(QObject* parent, QString)
    : QObject(parent)
{
}
