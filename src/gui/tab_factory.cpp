/*
 * Creates the editor widget that belongs to each tab id and hands out one shared factory for it,
 * so callers work with the EditorTab and TabFactory interfaces and need not know the widget
 * classes.
 */
#include "gui/addressbook_widget.h"
#include "gui/channel_table.h"
#include "gui/contact_widget.h"
#include "gui/grouplist_widget.h"
#include "gui/dtmf_widget.h"
#include "gui/fm_widget.h"
#include "gui/editor_tabs.h"
#include "gui/encryption_widget.h"
#include "gui/message_widget.h"
#include "gui/settings_dialog.h"
#include "gui/zone_widget.h"

#include <QWidget>

namespace kv8m {

namespace {

class DefaultTabFactory : public TabFactory {
public:
    // An id without a case of its own gets a plain EditorTab, so the result is never null. A new
    // kind of tab needs a case here to show its own widget.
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
            default: return new EditorTab(parent);
        }
    }
};

}  // namespace

TabFactory& default_tab_factory() {
    // Built on the first call and kept until the program ends. Callers get a reference and must
    // not delete it.
    static DefaultTabFactory factory;
    return factory;
}

}  // namespace kv8m
