// The touchscreen that shell tests touch with: made once per test program
// (Qt keeps every registered input device listed until the program ends).
#pragma once

#include <QPointingDevice>
#include <QTest>

inline QPointingDevice* TestTouchScreen()
{
    static QPointingDevice* device = QTest::createTouchDevice();
    return device;
}
