// The Qt side of Dispatcher: work posted from any thread runs in this object's thread's
// event loop. Work still queued when the object is destroyed is dropped unrun.
#pragma once

#include <QObject>

#include "base/FrontEnd.h"

class QtDispatcher : public QObject, public Dispatcher {
    Q_OBJECT
public:
    using QObject::QObject;
    void post(std::function<void()> work) override;

protected:
    bool event(QEvent* event) override;
};
