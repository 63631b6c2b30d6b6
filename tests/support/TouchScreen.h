// A touchscreen for one test: QTest makes it (8 touch points) and Qt lists it
// among its input devices until it is deleted, so no other test sees it.
#pragma once

#include <QPointingDevice>
#include <QTest>

#include <memory>

inline std::unique_ptr<QPointingDevice> MakeTestTouchScreen()
{
    return std::unique_ptr<QPointingDevice>(QTest::createTouchDevice());
}
