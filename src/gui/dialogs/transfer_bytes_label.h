#pragma once
// The line under a transfer's progress bar: the bytes of the current phase done of
// the bytes it moves, and its time left once the rate can tell ("12,288 of 81,920
// bytes, 14 s left"). Fed by a worker's `bytes_progress`.
#include "kv8m_codeplug/addressbook_text.h"
#include "kv8m_transfer/transfer_clock.h"

#include <QLabel>

namespace kv8m {

class TransferBytesLabel : public QLabel {
public:
    explicit TransferBytesLabel(QWidget* parent) : QLabel(parent) {
        setObjectName(QStringLiteral("bytes_label"));
        setVisible(false);
    }
    void show_bytes(qint64 done, qint64 total) {
        _clock.update(done, total);
        setText(transfer_bytes_text(_clock));
        setVisible(true);
    }
    // The transfer ended: the count stays, a time left no longer means anything.
    void stop() {
        if (!isVisible()) return;
        setText(
            QStringLiteral("%1 of %2 bytes").arg(abook::thousands(_clock.done()), abook::thousands(_clock.total())));
    }
    // A new transfer: nothing shown until its first count.
    void restart() {
        _clock = TransferClock();
        clear();
        setVisible(false);
    }

private:
    TransferClock _clock;
};

}  // namespace kv8m
