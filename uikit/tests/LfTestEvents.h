#pragma once
// Lets the posted events of a test run: relayouts, mailbox messages,
// resizes of widgets just shown.

#include <QCoreApplication>

inline void lfSettleEvents()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}
