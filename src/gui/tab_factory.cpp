#include "gui/channel_table.h"
#include "gui/contact_widget.h"
#include "gui/grouplist_widget.h"
#include "gui/editor_tabs.h"
#include "gui/message_widget.h"
#include "gui/settings_dialog.h"

#include <QWidget>

namespace kv8m {

namespace {

class DefaultTabFactory : public TabFactory {
public:
    QWidget* create_tab(TabId id, QWidget* parent) override {
        switch (id) {
            // Each editor takes its place here as it arrives.
            case TabId::CHANNELS: return new ChannelTableWidget(parent);
            case TabId::CONTACTS: return new ContactWidget(parent);
            case TabId::GROUP_LISTS: return new GroupListWidget(parent);
            case TabId::MESSAGES: return new MessageWidget(parent);
            case TabId::SETTINGS: return new SettingsWidget(parent);
            default: return new QWidget(parent);
        }
    }
};

}  // namespace

TabFactory& default_tab_factory() {
    static DefaultTabFactory factory;
    return factory;
}

}  // namespace kv8m
