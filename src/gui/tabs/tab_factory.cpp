/*
 * Creates the editor widget that belongs to a tab id and provides one shared factory for it. Each
 * call to create_tab makes a new widget, owned by the given parent under Qt's rules.
 */
#include "gui/tabs/addressbook_widget.h"
#include "gui/tabs/channel_table.h"
#include "gui/tabs/contact_widget.h"
#include "gui/tabs/grouplist_widget.h"
#include "gui/tabs/dtmf_widget.h"
#include "gui/tabs/fm_widget.h"
#include "gui/tabs/editor_tabs.h"
#include "gui/tabs/encryption_widget.h"
#include "gui/tabs/message_widget.h"
#include "gui/tabs/settings_widget.h"
#include "gui/tabs/zone_widget.h"

#include <QWidget>

namespace kv8m {

namespace {

class DefaultTabFactory : public TabFactory {
public:
    EditorTab* create_tab(TabId id, QWidget* parent) override {
        switch (id) {
            case TabId::CHANNELS: return new ChannelTableWidget(parent);
            case TabId::CONTACTS: return new ContactWidget(parent);
            case TabId::GROUP_LISTS: return new GroupListWidget(parent);
            case TabId::ZONES: return new ZoneWidget(parent);
            case TabId::ENCRYPTION: return new EncryptionWidget(parent);
            case TabId::ADDRESS_BOOK: return new AddressBookWidget(parent);
            case TabId::MESSAGES: return new MessageWidget(parent);
            case TabId::SETTINGS: return new SettingsWidget(parent);
            case TabId::DTMF: return new DTMFWidget(parent);
            case TabId::FM_RADIO: return new FMWidget(parent);
            // An id without a case still gets a plain tab instead of null. The default also keeps
            // the compiler quiet about a missing case, so a new id has to be added here by hand.
            default: return new EditorTab(parent);
        }
    }
};

}  // namespace

TabFactory& default_tab_factory() {
    // Built on the first call and kept until the program ends; callers must not delete it.
    static DefaultTabFactory factory;
    return factory;
}

}  // namespace kv8m
