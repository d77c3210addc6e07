#pragma once
// A Channels tab over a small codeplug, driven headless through the scripted prompter.
#include "gui/tabs/channel_table.h"
#include "gui/prompts.h"
#include "gui_fixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace kv8m::testing {

// Over GuiTest: the preferences the tab reads and writes (the repeater shift, ...)
// stay in the test's own folder, not the user's store other test programs share.
class ChannelTabTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        model_tester.reset();
        codeplug = std::make_shared<Codeplug>();
        tab = std::make_unique<ChannelTableWidget>();
        // Every test of the tab also checks its table model through what the tab does.
        model_tester = std::make_unique<QAbstractItemModelTester>(
            tab->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        modified = std::make_unique<QSignalSpy>(tab.get(), &ChannelTableWidget::modified);
    }

    ChannelPtr add(int position, const QString& name, double rx_mhz = 145.5, double tx_mhz = -1,
                   ChannelMode mode = ChannelMode::ANALOG) {
        Channel c;
        c.position = position;
        c.name = name;
        c.rx_freq = ChannelTableWidget::_mhz_to_freq(rx_mhz);
        c.tx_freq = ChannelTableWidget::_mhz_to_freq(tx_mhz < 0 ? rx_mhz : tx_mhz);
        c.mode = mode;
        return codeplug->add_channel(std::move(c));
    }
    // Channels named P{n} at each given position.
    void add_at(std::initializer_list<int> positions) {
        for (int p : positions) add(p, QStringLiteral("P%1").arg(p));
    }
    void add_range(int first, int last) {
        for (int p = first; p <= last; ++p) add(p, QStringLiteral("P%1").arg(p));
    }
    void load() { tab->load_codeplug(codeplug); }

    // Makes the row of the channel at `position` current (and selected).
    void select_position(int position) {
        for (int row = 0; row < tab->row_count(); ++row) {
            if (tab->cell_text(row, 0) == QString::number(position)) {
                tab->set_current_row(row);
                return;
            }
        }
        FAIL() << "no row shows position " << position;
    }
    int row_of_position(int position) const {
        for (int row = 0; row < tab->row_count(); ++row)
            if (tab->cell_text(row, 0) == QString::number(position)) return row;
        return -1;
    }
    ChannelPtr by_name(const QString& name) const {
        for (const ChannelPtr& c : codeplug->channels)
            if (c->name == name) return c;
        return nullptr;
    }
    // Names of the shown rows, top to bottom.
    QStringList shown_names() const {
        QStringList names;
        for (int row = 0; row < tab->row_count(); ++row) names << tab->cell_text(row, 1);
        return names;
    }
    QString cell(int row, int column) const { return tab->cell_text(row, column); }

    CodeplugPtr codeplug;
    std::unique_ptr<ChannelTableWidget> tab;
    std::unique_ptr<QSignalSpy> modified;
    std::unique_ptr<QAbstractItemModelTester> model_tester;
};

}  // namespace kv8m::testing
