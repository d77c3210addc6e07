// Pieces shared by the tests of the radio transfer dialogs: a port that holds the
// transfer back until the test lets it go, and a clean way to wait for a worker.
#pragma once
#include "sim/sim_port.h"
#include "sim/virtual_radio.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QSemaphore>
#include <memory>
#include <utility>

namespace kv8m::test {

// A port whose first read waits until the test opens the gate: the transfer is
// then surely still running while the test closes the dialog.
class GatedPort : public SimPort {
public:
    GatedPort(std::shared_ptr<VirtualRadio> radio, QSemaphore* gate) : SimPort(std::move(radio)), _gate(gate) {}
    QByteArray read(qsizetype n) override {
        if (_gate) {
            _gate->acquire();
            _gate = nullptr;
        }
        return SimPort::read(n);
    }

private:
    QSemaphore* _gate;
};

// Joins the worker thread (no polling), then delivers its queued signals and
// lets it delete itself.
template <class Worker>
void finish(QPointer<Worker> worker) {
    if (worker) worker->wait();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace kv8m::test
