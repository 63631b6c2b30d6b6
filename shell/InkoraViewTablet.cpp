// Stylus input of the drawing view: a stylus draws as the mouse's contact,
// and one that reports pressure gives the brush its pressure directly.
#include "shell/InkoraView.h"

#include <QPointingDevice>
#include <QTabletEvent>

namespace {

bool ReportsPressure(const QTabletEvent& event)
{
    const QPointingDevice* device = event.pointingDevice();
    return device && device->capabilities().testFlag(QInputDevice::Capability::Pressure);
}

} // namespace

void CInkoraView::tabletEvent(QTabletEvent* event)
{
    // Accepted, so Qt makes no mouse events of it: each sample draws once.
    event->accept();
    OnSetCursor();
    const POINT pt = SurfacePoint(event->position());
    switch (event->type()) {
    case QEvent::TabletPress:
        if (event->button() == Qt::LeftButton)
            PointerDown(MK_LBUTTON, pt.x, pt.y, kMouseContact);
        break;
    case QEvent::TabletMove: {
        const UINT flags = (event->buttons() & Qt::LeftButton) ? MK_LBUTTON : 0;
        m_fPenPressure = ReportsPressure(*event) ? float(event->pressure()) : -1;
        PointerMove(flags, pt.x, pt.y, kMouseContact);
        m_fPenPressure = -1;
        break;
    }
    case QEvent::TabletRelease:
        if (event->button() == Qt::LeftButton)
            PointerUp(0, pt.x, pt.y, kMouseContact);
        break;
    default:
        break;
    }
}
